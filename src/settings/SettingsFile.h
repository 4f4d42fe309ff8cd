#pragma once

#include <QString>
#include <string>

#include "base/FileRead.h"

namespace orvenda {

// Where a save of `path` really goes: through symbolic links (a dotfiles setup) to the file they name, so the
// link stays and the file behind it is the one updated.
QString settings_save_target(const QString& path);

// The prefix of the temporary files a save of `target` writes beside it; each save adds a unique ending.
QString settings_temp_prefix(const QString& target);

// Writes bytes so that a reader sees either the old or the new whole file: a unique owner-only temporary file
// beside the link target, then one rename. A file with further hard links is rewritten in place instead, so
// those links keep seeing it; `note` then says so. Refuses anything that is not a plain file. False with a
// reason.
bool write_file_atomically(const QString& path, const std::string& bytes, QString& error, QString* note = nullptr);

// The settings file's content. A pipe (`--settings <(gpg -d …)`) can be read only once, so its content is kept
// for the later reads of the same path in this process; plain files are read afresh every time.
FileRead read_settings_source(const QString& path, std::size_t max_bytes);

}  // namespace orvenda
