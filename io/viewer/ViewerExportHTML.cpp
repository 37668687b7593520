/*
 * Builds a small HTML page that embeds the exported archive and saves it beside that archive.
 * Title and file name come from the user and land in different contexts, so each goes through the
 * escaping its context needs: HTML for the title, URL and then JavaScript for the file name.
 */
#include "io/viewer/ViewerExport.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <cstdio>

namespace qorv {

namespace {

// No viewer is hosted by this program; the page points at a reserved placeholder
// domain that a deployment replaces with its own viewer's address.
constexpr const char* kViewerScriptAddress = "https://viewer.example/main/quorvane.js";

// Works in one pass over the input, so the ampersands it adds are not escaped again: a<b&c becomes
// a&lt;b&amp;c.
std::string viewerHTMLEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The archive name as one URL path segment: only unreserved characters stay as they are.
std::string viewerPercentEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and u >> 4 would index outside
        // kHex. As unsigned, the UTF-8 bytes C3 A9 give %C3%A9.
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// For a single-quoted JavaScript string inside a script element.
std::string viewerJSStringEscape(const std::string& text)
{
    // Escaping the less-than sign matters because a closing script tag inside the string would end
    // the element, quotes or not.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else if (c == '<')
            out += "\\x3C";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            // U+2028 and U+2029 are three UTF-8 bytes each and count as line ends in older
            // JavaScript, which would break the literal. The last byte tells them apart.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Skips the other two bytes of the sequence; the loop's own increment takes the first.
            i += 2;
        } else
            out += c;
    }
    return out;
}

}  // namespace

std::string ViewerExport::htmlPath(const std::string& archivePath)
{
    const size_t slash = archivePath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = archivePath.find_last_of('.');
    // A dot counts as the start of an extension just when it is in the file name. So
    // out/scene.v2.dat gives out/scene.v2.html, while out.v2/scene gives out.v2/scene.html and not
    // out.html.
    const size_t stemEnd = dot == std::string::npos || dot < nameStart ? archivePath.size() : dot;
    return archivePath.substr(0, stemEnd) + ".html";
}

// The file name is percent-encoded before the JavaScript escaping; the other way round, the added
// backslashes would themselves be encoded and become part of the URL.
std::string ViewerExport::htmlPage(const Options& options, const std::string& archiveFileName)
{
    // Indexed by the option flags, so false has to come first.
    const char* const yesNo[2] = {"false", "true"};
    std::string page = "<!DOCTYPE html>\n"
                       "<meta name=\"viewport\" content=\"user-scalable=0\"/>\n"
                       "<html>\n"
                       "<head>\n"
                       "    <title>" +
                       viewerHTMLEscape(options.title) +
                       "</title>\n"
                       "    <script src=\"" +
                       std::string(kViewerScriptAddress) +
                       "\"></script>\n"
                       "</head>\n"
                       "<body>\n"
                       "    <script>\n"
                       "        quorvane.embed( '" +
                       viewerJSStringEscape(viewerPercentEncode(archiveFileName)) + "', { width: ";
    // Holds numbers and fixed words, whose length is bounded. Text of free length, such as the
    // title, is joined through std::string instead.
    char tail[256];
    std::snprintf(tail, sizeof(tail), "%u, height: %u, autoStart: %s, fullFrame: %s, pagePreset: %s } );\n",
                  options.width, options.height, yesNo[options.autoStartHTML], yesNo[options.fullframeHTML],
                  yesNo[options.presetHTML]);
    page += tail;
    page += "    </script>\n"
            "</body>\n"
            "</html>\n";
    return page;
}

bool ViewerExport::writeHTMLPage(const Options& options)
{
    const size_t slash = options.path.find_last_of('/');
    // The page refers to the archive by bare file name, which resolves because htmlPath puts both
    // in the same directory.
    const std::string archiveName = slash == std::string::npos ? options.path : options.path.substr(slash + 1);
    const std::string page = htmlPage(options, archiveName);
    const std::string path = htmlPath(options.path);
    if (!writeFileAtomic(path.c_str(), page.data(), page.size())) {
        Log::warning("ViewerExport - cannot write the HTML page \"%s\"; the archive was written", path.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv
