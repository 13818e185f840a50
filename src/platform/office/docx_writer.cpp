// The word-processor writer: WordprocessingML of our own, one w:p per paragraph, zipped into a .docx
// with libzip. The paragraph and run properties are made once per distinct look and reused.

#include <cmath>
#include <string>

#include <zip.h>

#include "platform/office/office.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"

namespace {

// Builds a .docx in memory and writes it out in one go. AddParagraph appends finished XML to
// fBody, while the page and the checking mode are only stored and turned into XML by Save, so they
// may change until then. Save puts the body between the document head and the section properties
// and zips it with the fixed parts. The part names in Save's table, the overrides here and the
// relationship targets below have to agree, or a reader cannot find the parts.
const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "</Types>";

const char* const kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// Targets are relative to the folder of word/document.xml, so "styles.xml" means word/styles.xml.
const char* const kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
    "Target=\"settings.xml\"/></Relationships>";

// The document settings: checking switched on shows errors and marks the document as not yet checked, so
// the word processor checks it when it opens; switched off hides spelling and grammar errors.
std::string Settings(TDocProofing proofing) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    // dpDefault matches neither branch and leaves the settings element empty. The part is still
    // written, because the content types and the document's relationships name it.
    if (proofing == dpOn)
        s += "<w:hideSpellingErrors w:val=\"false\"/><w:hideGrammaticalErrors w:val=\"false\"/>"
             "<w:proofState w:spelling=\"dirty\" w:grammar=\"dirty\"/>";
    else if (proofing == dpOff)
        s += "<w:hideSpellingErrors/><w:hideGrammaticalErrors/>";
    return s + "</w:settings>";
}

// Paragraphs keep no spacing of their own: a report row is one line.
const char* const kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "</w:styles>";

// Leaves w:document and w:body open; Save closes both after the section properties.
const char* const kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";

long Twips(double points) { return std::lround(points * 20); }

// The elements follow the order the schema gives for w:rPr, so a new property has to go in at its
// place in that order, not simply at the end.
std::string RunProperties(const TParaFormat& f) {
    const std::string font = Office::XmlText(f.Font.Name);
    std::string s = "<w:rPr>";
    // Without a name the run falls back to the Arial of the document defaults in kStyles.
    if (!font.empty())
        s += "<w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font + "\" w:cs=\"" + font + "\"/>";
    if (f.Font.Bold) s += "<w:b/><w:bCs/>";
    if (f.Font.Italic) s += "<w:i/><w:iCs/>";
    if (f.DoubleStrike) s += "<w:dstrike/>";
    if (f.NoProof) s += "<w:noProof/>";
    s += "<w:color w:val=\"" + Office::HexRgb(f.Font.Color) + "\"/>";
    // Sizes are counted in half points, so 10.5 becomes 21. A size that rounds to zero or less is
    // left out and the default of 20 half points applies.
    const long halfPoints = std::lround(f.Font.Size * 2);
    if (halfPoints > 0)
        s += "<w:sz w:val=\"" + std::to_string(halfPoints) + "\"/><w:szCs w:val=\"" + std::to_string(halfPoints) +
             "\"/>";
    return s + "</w:rPr>";
}

// The run properties are repeated inside w:pPr, where they format the paragraph mark; this gives
// an empty paragraph the line height of its own font. They have to follow w:tabs and w:jc.
std::string ParagraphProperties(const TParaFormat& f, const std::string& runProps) {
    // Indexed by TOfficeAlign, so the order must match that enum; "both" is the file format's word
    // for justified.
    static const char* const jc[] = {"left", "center", "right", "both"};
    std::string s = "<w:pPr>";
    // The schema wants at least one w:tab inside w:tabs, so the element is left out when there are
    // no stops.
    if (!f.TabStops.empty()) {
        s += "<w:tabs>";
        for (int pos : f.TabStops) s += "<w:tab w:val=\"left\" w:pos=\"" + std::to_string(Twips(pos)) + "\"/>";
        s += "</w:tabs>";
    }
    s += "<w:jc w:val=\"";
    s += jc[f.Align <= oalJustify ? f.Align : 0];
    s += "\"/>" + runProps + "</w:pPr>";
    return s;
}

class TDocxWriter : public TDocWriter {
public:
    TDocxWriter() { fBody.reserve(1 << 16); }
    void SetPage(const TPageSetup& page) override { fPage = page; }
    void SetProofing(TDocProofing proofing) override { fProofing = proofing; }
    void AddParagraph(const AnsiString& text, const TParaFormat& format) override;
    bool Save(const AnsiString& fileName, AnsiString& error) override;

private:
    void AddRunText(const AnsiString& text);

    TPageSetup fPage;
    TDocProofing fProofing = dpDefault;
    std::string fBody;
    // Tells "no paragraph yet" from a first paragraph whose look equals a default TParaFormat;
    // without it that paragraph would match fLook and get the still empty property strings.
    bool fHaveLook = false;
    TParaFormat fLook;
    std::string fParaProps, fRunProps;
};

void TDocxWriter::AddParagraph(const AnsiString& text, const TParaFormat& format) {
    // Only the look of the previous paragraph is remembered. A run of equal paragraphs reuses the
    // strings, while two alternating looks rebuild them every time.
    if (!fHaveLook || !(format == fLook)) {
        fLook = format;
        fHaveLook = true;
        // Must come before the paragraph properties, which embed this string.
        fRunProps = RunProperties(format);
        fParaProps = ParagraphProperties(format, fRunProps);
    }
    fBody += "<w:p>";
    fBody += fParaProps;
    // An empty text still gives a paragraph, which shows as a blank line.
    if (!text.empty()) {
        fBody += "<w:r>";
        fBody += fRunProps;
        AddRunText(text);
        fBody += "</w:r>";
    }
    fBody += "</w:p>";
}

// Tabs and line breaks are elements of their own between the text runs.
void TDocxWriter::AddRunText(const AnsiString& text) {
    // Collects plain characters until a tab, a line end or the end of the text. "a\tb\r\nc"
    // becomes the text a, a tab, the text b, a break and the text c.
    AnsiString chunk;
    auto flush = [&] {
        if (chunk.empty()) return;
        // Without xml:space the word processor would drop blanks at the start and end of the
        // piece.
        fBody += "<w:t xml:space=\"preserve\">";
        fBody += Office::XmlText(chunk);
        fBody += "</w:t>";
        chunk.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            flush();
            fBody += "<w:tab/>";
        } else if (c == '\r' || c == '\n') {
            // CR LF counts as one break; a lone CR or a lone LF gives one each.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flush();
            fBody += "<w:br/>";
        } else
            chunk += c;
    }
    flush();
}

bool TDocxWriter::Save(const AnsiString& fileName, AnsiString& error) {
    double w = fPage.Width, h = fPage.Height;
    // Swaps the sides only when they contradict the orientation, so a page already given as wide
    // is not turned back. Landscape with 595.3 x 841.9 gives 841.9 x 595.3; the orient attribute
    // alone would not change the size.
    if (fPage.Landscape == (w < h)) std::swap(w, h);
    std::string document = kDocumentHead;
    document.reserve(fBody.size() + 512);
    document += fBody;
    // The section properties have to be the last child of w:body, hence after all paragraphs.
    document += "<w:sectPr><w:pgSz w:w=\"" + std::to_string(Twips(w)) + "\" w:h=\"" + std::to_string(Twips(h)) + "\"";
    if (fPage.Landscape) document += " w:orient=\"landscape\"";
    document += "/><w:pgMar w:top=\"" + std::to_string(Twips(fPage.Top)) + "\" w:right=\"" +
                std::to_string(Twips(fPage.Right)) + "\" w:bottom=\"" + std::to_string(Twips(fPage.Bottom)) +
                "\" w:left=\"" + std::to_string(Twips(fPage.Left)) +
                "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";

    const std::string path = ToOSPath(fileName);
    int code = 0;
    // An existing file's content is ignored, not merged. The archive is written only by zip_close.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        // There is no archive to ask for a message here, so the text is made from the error code
        // and copied before the error object is released.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = Utf8ToAnsi(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    const std::pair<const char*, std::string> parts[] = {{"[Content_Types].xml", kContentTypes},
                                                         {"_rels/.rels", kRootRels},
                                                         {"word/_rels/document.xml.rels", kDocumentRels},
                                                         {"word/styles.xml", kStyles},
                                                         {"word/settings.xml", Settings(fProofing)},
                                                         {"word/document.xml", document}};
    for (const auto& [name, data] : parts) {
        // The buffers live until zip_close reads them.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        // A successful zip_file_add takes over the source; after a failure it still belongs to
        // this function and has to be freed.
        if (!source || zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) < 0) {
            if (source) zip_source_free(source);
            error = Utf8ToAnsi(zip_strerror(zip));
            zip_discard(zip);
            return false;
        }
    }
    // A failed zip_close leaves the archive open, so its message is read first and the archive is
    // then discarded.
    if (zip_close(zip) < 0) {
        error = Utf8ToAnsi(zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    return true;
}

} // namespace

namespace detail {
std::unique_ptr<TDocWriter> NewDocxWriter() { return std::make_unique<TDocxWriter>(); }
}
