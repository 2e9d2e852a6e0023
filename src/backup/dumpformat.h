#pragma once
// The lines that frame a Tavola dump. The writer puts the header first and
// the closing line last; the importer takes a file that starts with the
// header but lacks the closing line for a cut-off backup.

namespace tav::backup {

inline constexpr char kDumpHeaderPrefix[] = "-- Dump wygenerowany: ";
inline constexpr char kDumpClosingLine[] = "-- Koniec kopii Tavola";

} // namespace tav::backup
