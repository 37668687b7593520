/*
 * Turns the update service's status text into the fields of UpdateStatusFile. The reader cuts the
 * text into tokens in one forward pass, looks each one up in two tables of member pointers and
 * stores the token that follows a match. Number values go through readUpdateDecimal, whose failure
 * ends the pass. Fields are not reset at the start, so a key missing from the text leaves its
 * field as the caller had it.
 */
#include "app/brevel/UpdateStatusFile.h"

#include <cstring>

namespace brevel {

namespace {

bool isStatusSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

// Leaves out untouched when it returns false. One leading sign is allowed: "+5" gives 5, while an
// empty token, "-" and "5x" fail.
bool readUpdateDecimal(const std::string& token, int32_t& out)
{
    size_t at = 0;
    bool negative = false;
    if (at < token.size() && (token[at] == '-' || token[at] == '+'))
        negative = token[at++] == '-';
    if (at == token.size())
        return false;
    int64_t value = 0;
    for (; at < token.size(); ++at) {
        if (token[at] < '0' || token[at] > '9')
            return false;
        value = value * 10 + (token[at] - '0');
        // Tested after each digit, so value stays far from the 64-bit limit however long the token
        // is. One more than INT32_MAX may pass here, since 2147483648 is valid only with a minus
        // sign, which is applied after the loop.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = int32_t(value);
    return true;
}

void UpdateStatusFile::read(const char* text, size_t size)
{
    if (!text)
        return;
    // strnlen looks at no more than size bytes, so the text needs no closing zero byte.
    const size_t length = strnlen(text, size);
    size_t at = 0;
    auto nextToken = [&](std::string& token) {
        while (at < length && isStatusSpace(text[at]))
            ++at;
        const size_t start = at;
        while (at < length && !isStatusSpace(text[at]))
            ++at;
        token.assign(text + start, at - start);
        return !token.empty();
    };
    struct NumberKey {
        const char* name;
        int32_t UpdateStatusFile::*field;
    };
    struct TextKey {
        const char* name;
        std::string UpdateStatusFile::*field;
    };
    static const NumberKey kNumberKeys[] = {{"News", &UpdateStatusFile::news},
                                            {"UpdateVersion", &UpdateStatusFile::updateVersion},
                                            {"UpdateVersionBeta", &UpdateStatusFile::updateVersionBeta}};
    static const TextKey kTextKeys[] = {{"NewsLink", &UpdateStatusFile::newsLink},
                                        {"UpdateHost", &UpdateStatusFile::updateHost},
                                        {"UpdatePathMac", &UpdateStatusFile::updatePath},
                                        {"UpdatePathMacBeta", &UpdateStatusFile::updatePathBeta},
                                        {"UpdateNotesLink", &UpdateStatusFile::updateNotesLink}};
    std::string key;
    std::string value;
    // An unknown token matches no key and is skipped alone.
    while (nextToken(key)) {
        for (const NumberKey& number : kNumberKeys) {
            if (key != number.name)
                continue;
            int32_t parsed = 0;
            if (!nextToken(value) || !readUpdateDecimal(value, parsed)) {
                this->*number.field = 0;
                return;
            }
            this->*number.field = parsed;
        }
        for (const TextKey& textKey : kTextKeys) {
            if (key != textKey.name)
                continue;
            // The next token is taken whatever it says: "UpdateHost News 5" stores "News" as the
            // host and then skips 5. A key at the very end finds no token and keeps its earlier
            // value.
            if (nextToken(value))
                this->*textKey.field = value;
        }
    }
}

}  // namespace brevel
