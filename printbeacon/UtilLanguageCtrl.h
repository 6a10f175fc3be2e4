// The tray's texts for printer states and for error and warning values,
// indexed [value][language]: column 0 English, column 1 Chinese.
#pragma once

#include <QString>

constexpr int c_iStatusTextCount = 16;
constexpr int c_iErrorTextCount = 46;

enum enLanguage {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_CHINESE = 1,
};

// Indexed by enPrinterStatus.
extern const QString c_strStatusLanguageText[c_iStatusTextCount][2];
// Indexed by enErrorStatus.
extern const QString c_strErrorDescText[c_iErrorTextCount][2];
