#pragma once

#include <string>
#include <string_view>

namespace zelk {

// `bytes` as a terminal or a log shows them without obeying any: control bytes (C0, DEL, the
// C1 controls) and bytes that are no UTF-8 become escapes ("\x1B", "\u009B"). Other text,
// UTF-8 included, is kept as it is.
std::string printable_text(std::string_view bytes);

}  // namespace zelk
