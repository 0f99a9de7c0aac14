#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace karvel {

// The libmpv functions the video player calls, opened on first use: libmpv pulls in FFmpeg and
// much more, which the application would otherwise load at every start.
struct MpvLibrary {
    decltype(&mpv_create) create;
    decltype(&mpv_set_option_string) setOptionString;
    decltype(&mpv_initialize) initialize;
    decltype(&mpv_observe_property) observeProperty;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&mpv_terminate_destroy) terminateDestroy;
    decltype(&mpv_command) command;
    decltype(&mpv_command_async) commandAsync;
    decltype(&mpv_set_property) setProperty;
    decltype(&mpv_get_property) getProperty;
    decltype(&mpv_wait_event) waitEvent;
    decltype(&mpv_error_string) errorString;
    decltype(&mpv_render_context_create) renderContextCreate;
    decltype(&mpv_render_context_set_update_callback) renderContextSetUpdateCallback;
    decltype(&mpv_render_context_render) renderContextRender;
    decltype(&mpv_render_context_free) renderContextFree;
};

// Null when libmpv cannot be opened.
const MpvLibrary* mpvLibrary();

} // namespace karvel
