/*
 * Makes text fit for GTK, which takes UTF-8: valid UTF-8 passes unchanged, other bytes are read as
 * Windows-1252, and a failed conversion yields one question mark per input byte.
 */
#include "app/gtk/GtkText.h"

#include <glib.h>

namespace gtktext {

std::string ForDisplay(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    gsize written = 0;
    gchar* converted = g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), "UTF-8", "WINDOWS-1252",
                                               "?", nullptr, &written, nullptr);
    if (converted == nullptr) {
        return std::string(text.size(), '?');
    }
    // Built from the written count rather than up to a nul, so the result holds exactly the
    // converted bytes.
    std::string result(converted, written);
    g_free(converted);
    return result;
}

}  // namespace gtktext
