/*
 * Checks a toolkit's shown controls in two steps: the form's definition is compared with a table
 * written out by hand, and the shown controls are then compared with that definition. The table
 * pins the design at 96 dpi, while the expected places at another size or resolution come from the
 * layout code. A change to the definition therefore fails here until the table is changed with it.
 * Both steps pair their entries by index, so order counts as much as content.
 */
#include "ui/tests/FormLook.h"

#include "ui/MainUnit.h"
#include "ui/tests/PrintLayout.h"

#include <gtest/gtest.h>

namespace ui_test {

namespace {

// A row of the window's first look: the control's name, kind, place in the
// designed client area of 740 x 871 at 96 dpi, and caption or text.
struct LookRow {
    std::string_view name;
    std::string_view kind;
    ui::Bounds bounds;
    std::string_view caption;
};

// The rows stand in the definition's order, which is not that of the screen: cbDACDirect3 at top
// 488 comes before cbGetFastScan at 464. Sorting them by place would break the comparison by
// index.
constexpr LookRow kFirstLook[] = {
    {"Button1", "push button", {8, 8, 723, 25}, "Speed Test USB"},
    {"Memo1", "multi-line text box", {184, 72, 547, 790}, ""},
    {"InitResetRadios", "radio group", {8, 40, 169, 65}, "Init/Reset CSA_Fast"},
    {"ButtonClear", "push button", {184, 40, 129, 25}, "&Clear Results"},
    {"ADBufRadios", "radio group", {8, 176, 169, 65}, "A/D Buffer"},
    {"cbDACDirect1", "check box", {48, 344, 97, 17}, "cbDACDirect1"},
    {"cbDIO_ReadAll1", "check box", {48, 368, 97, 17}, "cbDIO_ReadAll1"},
    {"cbDIO_WriteAll1", "check box", {48, 392, 97, 17}, "cbDIO_WriteAll1"},
    {"cbDACDirect2", "check box", {48, 416, 97, 17}, "cbDACDirect2"},
    {"cbGetScanV", "check box", {48, 440, 97, 17}, "cbGetScanV"},
    {"cbDACDirect3", "check box", {48, 488, 97, 17}, "cbDACDirect3"},
    {"cbGetFastScan", "check box", {48, 464, 97, 17}, "cbGetFastScan"},
    {"cbGenericWrite1", "check box", {48, 512, 97, 17}, "cbGenericWrite1"},
    {"cbCustomerTest", "check box", {48, 536, 97, 17}, "cbCustomerTest"},
    {"CheckBox1", "check box", {48, 312, 97, 17}, "All"},
    {"cbFWScan", "check box", {48, 560, 97, 17}, "cbFWScan"},
    {"cbFWCustomer", "check box", {48, 584, 97, 17}, "cbFWCustomer"},
    {"cbFWPCustomer", "check box", {48, 608, 97, 17}, "cbFWPCustomer"},
    {"LoopCountEdit", "single-line edit", {8, 136, 57, 21}, "1000"},
    {"Loop1Button", "push button", {72, 136, 49, 25}, "1"},
    {"Loop1000Button", "push button", {128, 136, 49, 25}, "1000"},
    {"cbC3Scan", "check box", {48, 632, 97, 17}, "cbC3Scan"},
    {"Label1", "label", {16, 120, 161, 17}, "Loop Count"},
};

void ExpectDefinitionIsTheFirstLook(const ui::FormDef &form) {
    EXPECT_EQ(ui::DesignClient(form), (ui::Extent{740, 871}));
    // A different count ends this function before the loop can index past the table. The caller
    // still goes on, as its own checks use the definition and not the table.
    ASSERT_EQ(form.controls.size(), std::size(kFirstLook));
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        const ui::ControlDef &def = form.controls[i];
        const LookRow &row = kFirstLook[i];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(def.name, row.name);
        EXPECT_EQ(KindName(def.kind), row.kind);
        EXPECT_EQ(ui::DesignBounds(def), row.bounds);
        EXPECT_EQ(def.caption, row.caption);
    }
}

} // namespace

std::string_view KindName(ui::ControlKind kind) {
    switch (kind) {
    case ui::ControlKind::pushButton:
        return "push button";
    case ui::ControlKind::checkBox:
        return "check box";
    case ui::ControlKind::radioGroup:
        return "radio group";
    case ui::ControlKind::edit:
        return "single-line edit";
    case ui::ControlKind::memo:
        return "multi-line text box";
    case ui::ControlKind::label:
        return "label";
    }
    // Reached only by a value outside the enumeration's cases. It equals no kind in the table, so
    // the comparison fails visibly.
    return "?";
}

void ExpectControlsAsDefined(std::span<const ShownControl> shown, const ui::Extent &client,
                             int dpi) {
    const ui::FormDef form = TForm1::Definition();
    ExpectDefinitionIsTheFirstLook(form);
    ASSERT_EQ(shown.size(), form.controls.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const ui::ControlDef &def = form.controls[i];
        const ShownControl &control = shown[i];
        SCOPED_TRACE(std::string(def.name));
        EXPECT_EQ(control.name, def.name);
        EXPECT_EQ(control.kind, KindName(def.kind));
        // The expected place depends on the client area and dpi passed in, so a test must give
        // those its window really has; 740 x 871 at 96 gives back the designed places.
        EXPECT_EQ(control.bounds, ui::PlacedBounds(def, ui::DesignClient(form), client, dpi));
        EXPECT_EQ(control.caption, def.caption);
        EXPECT_TRUE(control.visible);
    }
}

std::vector<std::string> ExpectedTabOrder() {
    std::vector<std::string> order;
    for (const ui::ControlDef &def : TForm1::Definition().controls) {
        if (def.kind != ui::ControlKind::label) {
            // The name is copied into a string of its own, so the result outlives the definition
            // it was read from. With the table above, 23 controls less Label1 give 22 names.
            order.emplace_back(def.name);
        }
    }
    return order;
}

} // namespace ui_test
