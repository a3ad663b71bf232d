#pragma once

#include <QString>

// The program's name as windows and messages show it.
inline const QString kApplicationTitle = QStringLiteral("Brontail Pro");
