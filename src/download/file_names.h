#pragma once
// The title forms of a job and every file name it uses.
//
// The title is kept percent-encoded (every byte as "%XX"), which is always a valid
// piece of a file name. Names are system texts; the file layer turns them into
// UTF-8, and a file system limits the last path component to kMaxFileNameBytes of
// that UTF-8 form, so long titles are shortened here rather than failing there.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/text.h"
#include "transfer/stream_stage.h"

namespace bv {

// The longest name (last path component) that the file systems we run on accept,
// counted in UTF-8 bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// ProgramDirectory + "/cache/" and ProgramDirectory + "/moive/" (spelled so).
Text CacheFolder(const Text& programDirectory);
Text OutputFolder(const Text& programDirectory);

// Every byte of a system text as "%" and two upper-case hex digits.
Text EncodedTitle(std::string_view title);
Text EncodedLabel(std::string_view label);

// The decoded text without the characters a file name may not hold: / \ : * ? < > |
// the double quote, the percent sign and control characters (0x00-0x1F, 0x7F).
// Nothing else changes.
Text CleanTitle(std::string_view encodedTitle);

// Md5Hex of the encoded title: names the streams' files.
Text DigestName(std::string_view encodedTitle);

// The file of a stream: digest + ".m4s" or digest + "_audio.m4s" in `folder`
// (the output folder for a single-file stream, the cache folder for DASH).
Text StreamFilePathIn(const Text& folder, std::string_view digest, StreamStage stage);

// Piece `piece` (1-based) of a single file in several pieces: the stream file's
// name for piece 1, digest + "_" + piece + ".m4s" for the others.
Text SegmentFilePath(const Text& folder, std::string_view digest, int piece);

// The finished file: OutputFolder + CleanTitle [+ "-" + cleaned label] + ".mp4";
// a title that cleans to nothing, "." or ".." gives the cleaned `idName` (the
// item's id, "BV…" or "ep…") instead, and only when that is empty too its
// DigestName: the digest of an empty title is the same for every such item.
// `withLabel` adds the "-" and the label (also an empty one). Shortened at a
// character boundary, title first, when the name would exceed kMaxFileNameBytes.
Text OutputFilePath(const Text& outputFolder, std::string_view encodedTitle,
                    std::string_view encodedLabel, bool withLabel, std::string_view idName = {});

// Where the media tool writes the finished file before it takes the final name: a
// hidden name in the same folder (so a rename moves it there at once), the same
// for every run of the job that makes `outputPath`.
Text TemporaryOutputPath(const Text& outputPath);

// The system text cut at a character boundary to at most `maxUtf8Bytes` bytes of
// UTF-8.
Text CutToUtf8Length(std::string_view text, std::size_t maxUtf8Bytes);

}  // namespace bv
