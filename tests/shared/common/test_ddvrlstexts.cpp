#include <common/ddvrlstexts.h>

#include <gtest/gtest.h>

// Both the registration lookup and the recorder's name-server session show
// these texts; a code past the table has none (each caller words it itself).
TEST(DdvrlsResultText, KnownCodesHaveTheirTextOthersNone)
{
    struct Case { int code; const char *text; };
    const Case cases[] = {
        {0, "No error"},
        {5, "Not registered dvr"},
        {10, "Email address is not match."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PDICOMMON::DdvrlsResultText(c.code), QString::fromLatin1(c.text)) << c.code;
    for (int code : {-1, 11, 1000})
        EXPECT_TRUE(PDICOMMON::DdvrlsResultText(code).isNull()) << code;
}
