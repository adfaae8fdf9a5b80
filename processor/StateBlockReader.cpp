#include "processor/StateBlockReader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t blockMagic = 0x21324356; // "VC2!", as the framework writes it
constexpr int headerBytes = 8;

/** The framework keeps a binary property as an attribute named "base64:..." holding "size.data"
    and allocates the size before it decodes the data: a size the data cannot fill, or a
    negative one, would let a few bytes of text allocate gigabytes or throw. */
bool holdsFillableBinary (const juce::String& name, const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');

    if (! name.startsWith ("base64:") || dot < 0)
        return true; // not decoded: it stays a text

    // The size as the framework reads it: spaces, a sign, then digits up to the first other
    // character.
    auto p = value.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto dataChars = static_cast<juce::int64> (value.length() - dot - 1);
    const auto fillable = (dataChars * 6 + 7) / 8; // six bits a character
    juce::int64 size = 0;

    for (; p.isDigit() && size <= fillable; ++p)
        size = size * 10 + (*p - '0');

    return size <= fillable && ! (negative && size > 0);
}

/** Builds the element tree from expat's callbacks, and stops the parser at the first bound
    the document breaks. */
class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p)
        : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
    }

    std::unique_ptr<juce::XmlElement> root;

private:
    // Expat may still deliver a callback or two after a stop (the end of an empty element):
    // once refused, nothing more is built.
    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& builder = *static_cast<TreeBuilder*> (userData);

        if (! builder.refused)
            builder.open (name, attributes);
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& builder = *static_cast<TreeBuilder*> (userData);

        if (! builder.refused)
            builder.openElements.pop_back();
    }

    // A state block never has one; refusing it rules out entity definitions and their expansion.
    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (userData)->refuse();
    }

    void open (const XML_Char* name, const XML_Char** attributes)
    {
        if (++numElements > StateBlockReader::maxElements ||
            static_cast<int> (openElements.size()) >= StateBlockReader::maxDepth)
            return refuse();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int numAttributes = 0;

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            if (++numAttributes > StateBlockReader::maxAttributesPerElement)
                return refuse();

            const auto attributeName = juce::String::fromUTF8 (attribute[0]);
            const auto value = juce::String::fromUTF8 (attribute[1]);

            if (! holdsFillableBinary (attributeName, value))
                return refuse();

            element->setAttribute (juce::Identifier (attributeName), value);
        }

        auto* raw = element.get();

        if (openElements.empty())
            root = std::move (element);
        else
            openElements.back()->addChildElement (element.release());

        openElements.push_back (raw);
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    std::vector<juce::XmlElement*> openElements;
    int numElements = 0;
    bool refused = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> StateBlockReader::readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    const auto length = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length <= 0)
        return {};

    // Only the bytes present are read, and the text ends at its terminator.
    const auto* text = bytes + headerBytes;
    const auto available = static_cast<size_t> (std::min (length, sizeInBytes - headerBytes));
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, available));
    const auto textBytes = terminator != nullptr ? static_cast<size_t> (terminator - text) : available;

    if (textBytes == 0 || textBytes > static_cast<size_t> (maxTextBytes))
        return {};

    // The encoding is fixed, whatever a declaration in the text says: bytes that are not UTF-8
    // make the document ill-formed.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get());

    if (XML_Parse (parser.get(), text, static_cast<int> (textBytes), XML_TRUE) != XML_STATUS_OK)
        return {};

    return std::move (builder.root);
}
