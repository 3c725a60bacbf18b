#pragma once

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

// Saves what a screen looks like to build/screenshots/<name>.png so that a person can look at
// it; the folder is not part of the sources.
inline QString grabScreen(QWidget &widget, const QString &name)
{
    QApplication::processEvents();
    const QString folder = QDir(TestEnvironment::binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}
