// The modal message boxes of the printer tools: an information box without
// parent, with Chinese button captions.
#pragma once

#include <QString>

// One OK button "确  定"; returns the box's result.
int ShowMessageBoxOk(const QString& title, const QString& text);

// OK "确  定" and Cancel "取  消", Cancel the default; returns the button
// pressed (QMessageBox::Ok means confirmed). A non-empty `styleSheet` is set
// on the box.
int ShowMessageBoxOkCancel(const QString& title, const QString& text,
                           const QString& styleSheet = QString());
