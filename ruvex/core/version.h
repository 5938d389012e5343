// The version text of ruvex: banner, status line and X-Mailer header.
#pragma once

inline constexpr const char* VERSION_TEXT = "Ruvex 3.21";
