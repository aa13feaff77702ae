/*
 * Checks that the GTK dialog template matches the dialog in the resource script. It reads the file
 * named by ORB_RESOURCE_SCRIPT and uses regexes to pull out the dialog's size, caption and font
 * size. It then turns each control line of the script, and each entry of OrbilaneTemplate's
 * control table, into the same one-line text through Line, so the two lists can be compared as
 * vectors, order included. KindKeyword and IdOf translate the table's enum values and the script's
 * symbol names into that common form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Resource.h"
#include "app/gtk/DialogTemplate.h"

namespace {

using gtkdialog::ControlKind;

// The resource script is where the Windows dialog comes from; the GTK window
// must be built from the same template, control by control.
std::string ResourceScript() {
    // If the file cannot be opened, nothing is read and the string comes back empty, which the
    // test's ASSERT_FALSE reports along with the path.
    std::ifstream in(ORB_RESOURCE_SCRIPT);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* KindKeyword(ControlKind kind) {
    switch (kind) {
        case ControlKind::StaticText: return "LTEXT";
        case ControlKind::PushButton: return "PUSHBUTTON";
        case ControlKind::DefPushButton: return "DEFPUSHBUTTON";
        case ControlKind::EditField: return "EDITTEXT";
        case ControlKind::GroupBox: return "GROUPBOX";
    }
    // Reached only for a value outside the listed enumerators; the empty keyword then makes that
    // line differ from every script line.
    return "";
}

int IdOf(const std::string& symbol) {
    struct Symbol {
        const char* name;
        int id;
    };
    const Symbol symbols[] = {{"IDC_STATIC", IDC_STATIC},
                              {"IDC_TIMESTAMP", IDC_TIMESTAMP},
                              {"IDC_START", IDC_START},
                              {"IDC_STOP", IDC_STOP},
                              {"IDC_COMPORT", IDC_COMPORT}};
    for (const Symbol& s : symbols) {
        if (symbol == s.name) {
            return s.id;
        }
    }
    // An unknown symbol maps to 0, so a script control using a symbol missing from this list
    // compares as id 0 and fails unless the table also holds 0.
    return 0;
}

// One control line of the script, in the template's own words.
std::string Line(const char* keyword, const std::string& text, int id, int x, int y, int w, int h, bool disabled) {
    std::ostringstream line;
    // Fields are separated by spaces and the rectangle is joined by commas, for example PUSHBUTTON
    // "Start" <id> 10,20,50,14, with " disabled" appended only when the flag is set.
    line << keyword << " \"" << text << "\" " << id << " " << x << "," << y << "," << w << "," << h
         << (disabled ? " disabled" : "");
    return line.str();
}

TEST(DialogTemplateTest, TheGtkTemplateIsTheResourceScriptsDialog) {
    const std::string script = ResourceScript();
    ASSERT_FALSE(script.empty()) << ORB_RESOURCE_SCRIPT;

    // The dialog's position must be 0, 0; only the width and height are captured.
    const std::regex dialog(R"(IDD_ORBILANE_DIALOG DIALOGEX 0, 0, (\d+), (\d+))");
    const std::regex caption(R"re(CAPTION "([^"]*)")re");
    const std::regex font(R"(FONT (\d+),)");
    std::smatch m;
    const gtkdialog::DialogTemplate& t = gtkdialog::OrbilaneTemplate();
    ASSERT_TRUE(std::regex_search(script, m, dialog));
    EXPECT_EQ(std::stoi(m[1]), t.width);
    EXPECT_EQ(std::stoi(m[2]), t.height);
    ASSERT_TRUE(std::regex_search(script, m, caption));
    EXPECT_EQ(m[1].str(), t.caption);
    ASSERT_TRUE(std::regex_search(script, m, font));
    EXPECT_EQ(std::stoi(m[1]), t.fontPoints);

    // LTEXT "text", ID, x, y, w, h[, styles]   and   EDITTEXT ID, x, y, w, h[, styles]
    const std::regex control(
        R"re(^\s*(LTEXT|DEFPUSHBUTTON|PUSHBUTTON|GROUPBOX|EDITTEXT)\s+(?:"([^"]*)",\s*)?(\w+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)(.*)$)re");
    std::vector<std::string> fromScript;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        // regex_match needs the whole line to match. EDITTEXT lines have no quoted text, so group
        // 2 is empty, and group 8 keeps the rest of the line, where the styles are searched for
        // WS_DISABLED.
        if (std::regex_match(line, m, control)) {
            fromScript.push_back(Line(m[1].str().c_str(), m[2], IdOf(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                                      std::stoi(m[6]), std::stoi(m[7]),
                                      m[8].str().find("WS_DISABLED") != std::string::npos));
        }
    }
    std::vector<std::string> fromTable;
    for (const gtkdialog::TemplateControl& c : t.controls) {
        // The comparison is element by element, so t.controls must list its controls in the
        // script's order.
        fromTable.push_back(Line(KindKeyword(c.kind), c.text, c.id, c.x, c.y, c.width, c.height, c.disabled));
    }
    // The edit field's and the timestamp field's first texts are the script's too.
    EXPECT_EQ(fromTable, fromScript);
}

}  // namespace
