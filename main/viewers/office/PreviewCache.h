#pragma once

#include <QString>

namespace rudu {

// The previews (PDF files) of office documents, kept by the documents'
// content, so that showing a document seen before needs no conversion.
namespace PreviewCache {

// Where the previews are kept: the user's cache folder of the program.
QString folder();
// Tests keep their previews apart; empty text brings back the usual folder.
void setFolderForTesting(const QString& folder);

// The key of a document: its content's SHA-256 and its type. Throws
// rudu::Error when the file cannot be read.
QString keyFor(const QString& documentPath);

// The kept preview for the key, or empty text.
QString lookup(const QString& key);
// Keeps a copy of the preview under the key and returns its path; empty text
// when it cannot be kept. The oldest previews beyond the limit are dropped.
QString store(const QString& key, const QString& preview);

constexpr int kMaxPreviews = 64;

} // namespace PreviewCache

} // namespace rudu
