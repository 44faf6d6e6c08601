// host_string.h - a string parameter's text, however the host hands it over.
#pragma once

#include <string>

namespace qel_frei0r {

// frei0r hands a string parameter as a char ** (MLT always, GStreamer when
// it makes an instance), but GStreamer's wrapper hands a running instance
// the char * itself when a string property is set while the pipeline plays.
// Reads `param` both ways without ever touching memory that may not be
// readable, and returns the text that makes sense: where both readings are
// texts, the one that `meaningful` accepts as a value of the parameter;
// "" when neither reading is a text.
std::string host_string(const void *param, bool (*meaningful)(const std::string &));

}  // namespace qel_frei0r
