# The project added to a user's own with add_subdirectory: QEL::Host and
# QEL_EffectDLL_MODULE work as they do from an installed package.
include(${CMAKE_CURRENT_LIST_DIR}/consumer.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
build_and_run_consumer(${WORK}/consumer ${WORK}/consumer/qel/bin/QEL_EffectDLL.so -DQEL_SOURCE_DIR=${SOURCE_DIR})
