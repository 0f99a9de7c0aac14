/*
 * Forwards each public media call to the FFmpeg module, which is loaded at run time with `dlopen`.
 * The first call from any thread loads it through a function-local static, and later calls reuse
 * the same table. A load failure throws an Error carrying the module path and the `dlerror` text.
 * Because the static's initialization then exited by exception, the next call tries loading again.
 * `AudioExportSession` hands its cancel flag to the module by reference.
 */
#include "media/MediaModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace karvel::media {

namespace {

// The installed module for an installed program, the one built beside it otherwise.
std::string modulePath()
{
    std::error_code error;
    // On failure `read_symlink` sets `error` and returns an empty path, which then selects the
    // built module.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // The trailing slash keeps a sibling directory whose name merely begins with the prefix from
    // matching.
    const std::string prefix = KARVEL_INSTALL_PREFIX "/";
    return program.starts_with(prefix) ? std::string(KARVEL_MEDIA_MODULE_INSTALLED) : std::string(KARVEL_MEDIA_MODULE_BUILT);
}

const MediaModule* loadModule()
{
    const std::string path = modulePath();
    // `RTLD_NOW` resolves every symbol at load, so an unresolved dependency fails here rather than
    // in a later call. `RTLD_LOCAL` keeps the module's symbols out of the global namespace.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The error text is captured at once, because a later `dl` call replaces it.
    const char* failure = handle ? nullptr : ::dlerror();
    auto entry = handle ? reinterpret_cast<MediaModuleEntry>(::dlsym(handle, kMediaModuleEntry)) : nullptr;
    if (!entry) {
        throw Error(QStringLiteral("音声処理モジュール %1 を読み込めませんでした（%2）。")
                        .arg(QString::fromStdString(path), QString::fromLocal8Bit(failure ? failure : ::dlerror())));
    }
    return entry();
}

} // namespace

const MediaModule& mediaModule()
{
    // The static is initialized once even under concurrent first calls.
    static const MediaModule* const module = loadModule();
    return *module;
}

AudioFileInfo probeAudio(const QString& path)
{
    return mediaModule().probeAudio(path);
}

std::optional<double> containerDuration(const QString& path)
{
    return mediaModule().containerDuration(path);
}

AudioBuffer decodeAudio(const QString& path, const ProgressCallback& progress, const RateChoice& deliveryRate,
                        ChannelDelivery channels)
{
    return mediaModule().decodeAudio(path, progress, deliveryRate, channels);
}

AudioBuffer decodeAudioSection(const QString& path, FrameSection section, const RateChoice& deliveryRate,
                               ChannelDelivery channels)
{
    return mediaModule().decodeAudioSection(path, section, deliveryRate, channels);
}

std::unique_ptr<DecodedAudioStream> openDecodedAudio(const QString& path, FrameCount first, const RateChoice& deliveryRate,
                                                     ChannelDelivery channels)
{
    return mediaModule().openDecodedAudio(path, first, deliveryRate, channels);
}

bool isAudioWithoutFrames(const QString& path)
{
    return mediaModule().isAudioWithoutFrames(path);
}

AudioBuffer resample(const AudioBuffer& source, double targetRate)
{
    return mediaModule().resample(source, targetRate);
}

std::unique_ptr<RecordingWriter> openRecording(const QString& outputPath, PcmFormat input)
{
    return mediaModule().openRecording(outputPath, input);
}

AudioExportSession::AudioExportSession(QString inputPath, QString outputPath)
    : m_inputPath(std::move(inputPath)), m_outputPath(std::move(outputPath))
{
}

ExportResult AudioExportSession::run(const ProgressCallback& progress)
{
    // The flag is passed by reference, so a `cancel` from another thread during `run` reaches the
    // export as it runs.
    return mediaModule().exportAudio(m_inputPath, m_outputPath, progress, m_cancelled);
}

} // namespace karvel::media
