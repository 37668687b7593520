#pragma once

// The tooltip text database, read from "data/text/english.txt" (relative to the working
// folder): one entry per line, the key, ";" and the text to the end of the line.
//
// Controls hold entries by counted reference. A reload keeps the entry objects of keys
// that are still there and points them at their new text, so every holder shows it; an
// entry whose key vanished is left with the empty text.
//
// Main thread only.

#include "core/SmartReference.h"

namespace qorv {

class TooltipString : public SmartReferenceObject {
public:
    // owned: the string keeps its own copy of text; otherwise text must outlive it.
    TooltipString(const char* text, bool owned);
    ~TooltipString() override;
    TooltipString(const TooltipString&) = delete;
    TooltipString& operator=(const TooltipString&) = delete;

    const char* getText() const { return mText; }

private:
    friend class Tooltip;
    const char* mText = "";
    bool mOwned = false;
};

class Tooltip {
public:
    // Language 0 reads "data/text/english.txt"; any other value returns false. A file
    // that cannot be read is logged ("failed to read tooltip database") and the loaded
    // entries stay; the result is still true.
    static bool load(int language);
    // The entry under key (exact, case-sensitive); null for a null or empty key, when
    // nothing is loaded, or when the key is missing.
    static SmartReference<TooltipString> getEntry(const char* key);
    // Frees the entries and the file text.
    static void destroy();
};

}  // namespace qorv
