# What the tools and tests need around the plug-in that the plug-in itself does not.
#
# bw_message_loop: runs the message loop for a while (tools/host/MessageLoop.h), for every test
# and tool that waits for timers or asynchronous messages.

add_library(bw_message_loop STATIC ${PROJECT_SOURCE_DIR}/tools/host/MessageLoop.cpp)
target_link_libraries(bw_message_loop PUBLIC bandwarden_core)
