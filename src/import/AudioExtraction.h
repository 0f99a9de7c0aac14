#pragma once

#include "media/MediaServices.h"
#include "shared/Error.h"

#include <QString>

namespace karvel {

class AudioExtractionError : public Error {
public:
    enum class Case { exportFailed, sessionCreationFailed };

    static AudioExtractionError exportFailed(const QString& message);
    static AudioExtractionError sessionCreationFailed();

    Case errorCase() const { return m_case; }
    // The same error with the file name 「from」 in its text read as 「to」: a failure of the
    // temporary copy is told by the name of the file the user picked.
    AudioExtractionError namingFile(const QString& fromPath, const QString& toPath) const;

private:
    AudioExtractionError(Case errorCase, QString description) : Error(std::move(description)), m_case(errorCase) {}

    Case m_case;
};

// Extracts the whole sound of a movie into a new UUID-named .m4a file in the temporary folder
// (AAC; the stream is copied when it already is AAC) and returns its path. Blocks; any thread.
// A progress callback that returns false cancels. Throws AudioExtractionError, and then leaves
// no output file.
QString extractAudio(const QString& moviePath, const media::ProgressCallback& progress = {});

} // namespace karvel
