// The stored forms of the texts of link rewriting, scrambled (see
// store_rewrite_texts.py, which generates rewrite_texts_data.cpp). Only
// rewrite_texts.cpp reads them; PrepareRewriteTexts unscrambles copies of them.
#pragma once

namespace rewrite_texts_data {

extern const unsigned char kStoredEscapePattern[42];
extern const unsigned char kStoredEscapeFormat[8];
extern const unsigned char kStoredFormatEscapePattern[22];
extern const unsigned char kStoredFormatEscapeFormat[8];
extern const unsigned char kStoredTagMiddlePiece[340];
extern const unsigned char kStoredTagClosingPiece[238];
extern const unsigned char kStoredLinkOpeningPiece[386];
extern const unsigned char kStoredLinkClosingPiece[238];

} // namespace rewrite_texts_data
