#pragma once
// The rules of language texts, without any window: the escapes of a language-file value
// and the split of a message-box text into its message and its caption.
#include <string>

// Every backslash-n pair becomes a line feed, then every backslash-r pair a carriage
// return. There is no other escape: a doubled backslash stays, so "\\n" gives a
// backslash and a line feed.
std::wstring UnescapeLangText(const std::wstring& raw);

// The message of a message-box text: the part before its last line feed, or the whole
// text when it has no line feed or its only one is the first character.
std::wstring LangBodyOf(const std::wstring& text);

// The caption of a message-box text: the part after its last line feed, or empty when it
// has no line feed or its only one is the first character.
std::wstring LangCaptionOf(const std::wstring& text);
