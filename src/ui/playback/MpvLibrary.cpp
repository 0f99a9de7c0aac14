#include "ui/playback/MpvLibrary.h"

#include <dlfcn.h>

namespace karvel {

namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

const MpvLibrary* openMpv()
{
    void* handle = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    static MpvLibrary library;
    const bool complete = resolve(handle, "mpv_create", library.create)
        && resolve(handle, "mpv_set_option_string", library.setOptionString)
        && resolve(handle, "mpv_initialize", library.initialize)
        && resolve(handle, "mpv_observe_property", library.observeProperty)
        && resolve(handle, "mpv_set_wakeup_callback", library.setWakeupCallback)
        && resolve(handle, "mpv_terminate_destroy", library.terminateDestroy)
        && resolve(handle, "mpv_command", library.command)
        && resolve(handle, "mpv_command_async", library.commandAsync)
        && resolve(handle, "mpv_set_property", library.setProperty)
        && resolve(handle, "mpv_get_property", library.getProperty)
        && resolve(handle, "mpv_wait_event", library.waitEvent)
        && resolve(handle, "mpv_error_string", library.errorString)
        && resolve(handle, "mpv_render_context_create", library.renderContextCreate)
        && resolve(handle, "mpv_render_context_set_update_callback", library.renderContextSetUpdateCallback)
        && resolve(handle, "mpv_render_context_render", library.renderContextRender)
        && resolve(handle, "mpv_render_context_free", library.renderContextFree);
    return complete ? &library : nullptr;
}

} // namespace

const MpvLibrary* mpvLibrary()
{
    static const MpvLibrary* const library = openMpv();
    return library;
}

} // namespace karvel
