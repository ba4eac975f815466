#pragma once

#include "journal/JournalRow.h"

#include <QByteArrayView>

#include <array>

// The hashed form from bytes as the journal stores them, for reading many rows without making
// strings. The form itself is the one JournalRow.h describes; these make exactly the same bytes.
namespace JournalHash {

// How many texts a row's hashed form holds: those of JournalRow, in its order.
constexpr int kTexts = 6;

// Appends the hashed form of a row given as its texts' UTF-8 bytes (the bytes AppendContent makes
// from the same texts as strings).
void AppendContentUtf8(QByteArray &bytes, const std::array<QByteArrayView, kTexts> &utf8);

// The texts of a row from its hashed form (what AppendContent or AppendContentUtf8 made); a row
// with none when `content` is not such a form.
JournalRow ContentTexts(QByteArrayView content);

// Whether `hash` is the SHA-256 of `bytes`.
bool IsSha256Of(QByteArrayView hash, QByteArrayView bytes);

} // namespace JournalHash
