/*
 * Opens libmpv on first request and fills one shared table of its entry points. A missing library
 * or any missing symbol makes the result null. The outcome is cached, so the open is attempted
 * only once per process.
 */
#include "ui/playback/MpvLibrary.h"

#include "shared/DynamicLibrary.h"

#include <dlfcn.h>

namespace karvel {

namespace {

const MpvLibrary* openMpv()
{
    // RTLD_NOW resolves every symbol at open time, and RTLD_LOCAL keeps libmpv's symbols out of
    // the global namespace.
    void* handle = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    // Static so that the returned pointer stays valid for the life of the process.
    static MpvLibrary library;
    // The && chain stops at the first symbol that cannot be resolved.
    const bool complete = resolveSymbol(handle, "mpv_create", library.create)
        && resolveSymbol(handle, "mpv_set_option_string", library.setOptionString)
        && resolveSymbol(handle, "mpv_initialize", library.initialize)
        && resolveSymbol(handle, "mpv_observe_property", library.observeProperty)
        && resolveSymbol(handle, "mpv_set_wakeup_callback", library.setWakeupCallback)
        && resolveSymbol(handle, "mpv_terminate_destroy", library.terminateDestroy)
        && resolveSymbol(handle, "mpv_command", library.command)
        && resolveSymbol(handle, "mpv_command_async", library.commandAsync)
        && resolveSymbol(handle, "mpv_set_property", library.setProperty)
        && resolveSymbol(handle, "mpv_get_property", library.getProperty)
        && resolveSymbol(handle, "mpv_wait_event", library.waitEvent)
        && resolveSymbol(handle, "mpv_error_string", library.errorString)
        && resolveSymbol(handle, "mpv_render_context_create", library.renderContextCreate)
        && resolveSymbol(handle, "mpv_render_context_set_update_callback", library.renderContextSetUpdateCallback)
        && resolveSymbol(handle, "mpv_render_context_render", library.renderContextRender)
        && resolveSymbol(handle, "mpv_render_context_free", library.renderContextFree);
    return complete ? &library : nullptr;
}

} // namespace

const MpvLibrary* mpvLibrary()
{
    // A function-local static is initialised once, and thread-safely. A failed open is remembered
    // and never retried.
    static const MpvLibrary* const library = openMpv();
    return library;
}

} // namespace karvel
