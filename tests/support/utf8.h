#pragma once
// Texts with accents written in the tests' sources, which are UTF-8.
#include <QString>

inline QString u8(const char* s) { return QString::fromUtf8(s); }
