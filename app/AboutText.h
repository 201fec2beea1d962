// The about text that scrolls along the bottom of the preferences panel, and the
// logo at its top.
#pragma once

#include <string_view>

#include "Cp1251.h"

// One line: blanks first, so that the text enters from the right.
inline constexpr auto kAboutTextBytes =
    "                                                             "
    "Skyturn v 2.06 — вращающееся звёздное небо для рабочего стола Linux. "
    "Для всех, кто любит смотреть на ночное небо и не спешит спать. Сделали "
    "разработчики Skyturn, Россия. Вопросы и пожелания: через страницу "
    "проекта. Среда разработки: C++20, Qt 6 и OpenGL 1.1. Программа "
    "распространяется бесплатно: копируйте, дарите друзьям и пользуйтесь на "
    "здоровье, только не продавайте. Ясного неба, тихих звёзд и спокойной "
    "всем ночи! Декабрь 2026 года"_cp1251;
inline constexpr std::string_view kAboutText = kAboutTextBytes;
static_assert(kAboutText.size() == 498);
static_assert(kAboutText.find_first_not_of(' ') == 61);

// A horizon under the night sky, four lines.
inline constexpr std::string_view kLogo =
    "  +     ,       +        ,      +       ,        +     ,   \r\n"
    "     /\\      ,     /\\        +     /\\     ,     /\\      + \r\n"
    "  __/  \\__/\\_____/  \\___/\\_______/  \\__/\\______/  \\__/\\__\r\n"
    "--+----|----+----|----+----|----+----|----+----|----+----";
static_assert(kLogo.size() == 237);
