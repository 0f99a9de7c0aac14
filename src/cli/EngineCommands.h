#pragma once

#include <QStringList>

namespace karvel::cli {

// karvel-cli render IN OUT.wav [practice settings] [--from A] [--to B]
int runRenderCommand(const QStringList& words);
// karvel-cli export-section IN OUT.caf --from A --to B
int runExportSectionCommand(const QStringList& words);
// karvel-cli peaks IN [--count N]
int runPeaksCommand(const QStringList& words);

} // namespace karvel::cli
