// nordwisp-lv2-ttl: writes the Turtle description of an LV2 bundle of Nordwisp's (manifest.ttl,
// dsp.ttl, ui.ttl) from the parameter table and the port list, never from the built plug-in, so
// that a bundle cross-built for another machine gets its description from a program that runs on
// this one.
//
//   nordwisp-lv2-ttl <bundle folder> <plug-in URI> <name> <vendor> <version> <binary file name>
//
// Plain C++ and the standard library only.

#define NORDWISP_PARAMETER_TABLE_ONLY 1
#include "NordwispLv2Ports.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
// The command line's description of the plug-in, shared by the three functions that build the
// Turtle texts. main fills it by position from argv[2] to argv[6], so the member order is the
// argument order: all five are strings, and a swapped pair would still compile and write wrong
// descriptions.
struct Plugin
{
    // uri and binary land between angle brackets, name, vendor and version between double quotes,
    // exactly as given, so they must already be valid Turtle there. version is also split at its
    // points by versionPart.
    std::string uri, name, vendor, version, binary;
};

// A value as the description has always written it: whole numbers without a point ("4", "-1"),
// others in the fewest digits that give the value back ("0.2").
std::string number (double value)
{
    std::ostringstream text;
    // Six significant digits hide what single precision adds: 0.2 held as a float is about
    // 0.200000003 as a double, and still prints as 0.2. The stream's default format also drops
    // trailing zeros and the point, so 4.0 prints as 4.
    text.precision (6);
    text << value;
    return text.str();
}

// The second and third part of "1.0.0", for lv2:minorVersion and lv2:microVersion.
int versionPart (const std::string& version, int index)
{
    // The index counts from 0, so 0 would be the major part. For "1.4.12", index 1 gives 4 and
    // index 2 gives 12.
    std::istringstream parts (version);
    std::string part;

    // getline takes the text up to the next point and fails once the text is used up, which ends
    // the loop when there are fewer parts than asked for.
    for (int i = 0; std::getline (parts, part, '.'); ++i)
        if (i == index)
            return std::atoi (part.c_str());

    // A part that isn't there counts as 0: "1.2" has micro version 0. atoi also gives 0 for a part
    // that doesn't start with a number.
    return 0;
}

// Builds manifest.ttl, which a host reads first to find out what the bundle holds. It names two
// subjects, the plug-in and its X11 interface, and sends the host on to the other two files for
// the rest. The file names after rdfs:seeAlso are relative to the bundle and must stay the ones
// main passes to write.
std::string manifest (const Plugin& plugin)
{
    std::ostringstream os;
    // Both subjects give the same lv2:binary, so one shared library has to hold the plug-in and
    // its interface. The interface's URI is the plug-in's with uiSuffix added; dsp and ui put it
    // together the same way, and a host links the three files only while these match.
    os << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
          "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
          "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
          "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
          "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
          "\n"
          "<"
       << plugin.uri << ">\n"
                        "\ta lv2:Plugin ;\n"
                        "\tlv2:binary <"
       << plugin.binary << "> ;\n"
                           "\trdfs:seeAlso <dsp.ttl> .\n"
                           "\n"
                           "<"
       << plugin.uri << NordwispLv2Ports::uiSuffix << ">\n"
                                                      "\ta ui:X11UI ;\n"
                                                      "\tlv2:binary <"
       << plugin.binary << "> ;\n"
                           "\trdfs:seeAlso <ui.ttl> .\n"
                           "\n";
    return os.str();
}

// Writes the inside of one audio port's description, without the brackets: the caller opens and
// closes them. The last line ends in a semicolon, which Turtle allows before a closing bracket.
// Channel 1 is designated left and any other channel right, so this serves stereo pairs only.
void audioPort (std::ostream& os, NordwispLv2Ports::Index index, bool isInput, int channel)
{
    // Completed by "putPort" below: "In" makes lv2:InputPort and "Out" makes lv2:OutputPort. It
    // also goes into the port's name, as in "Audio In 1".
    const auto* direction = isInput ? "In" : "Out";
    // These names must be the groups that dsp declares under the plug: prefix, or the port would
    // point to a group with no description.
    const auto* group = isInput ? "input_group_1" : "output_group_1";

    // For the second output this gives the symbol audio_out_2, the name "Audio Out 2" and the
    // designation right. A host connects ports by lv2:index, so the index has to be the one the
    // plug-in's code uses; it comes from the shared port list for that reason.
    os << "\t\ta lv2:" << direction << "putPort , lv2:AudioPort ;\n"
       << "\t\tlv2:index " << index << " ;\n"
       << "\t\tlv2:symbol \"audio_" << (isInput ? "in" : "out") << "_" << channel << "\" ;\n"
       << "\t\tlv2:name \"Audio " << direction << " " << channel << "\" ;\n"
       << "\t\tpg:group plug:" << group << " ;\n"
       << "\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#" << (channel == 1 ? "left" : "right") << "> ;\n";
}

// Builds dsp.ttl: the prefixes, the two port groups, the plug-in with its project, then its
// features and ports. The plug-in's URI is the subject of two separate blocks, which Turtle adds
// together. The fixed ports are written out one by one, and the parameters' ports follow from the
// table.
std::string dsp (const Plugin& plugin)
{
    using namespace NordwispLv2Ports;

    std::ostringstream os;
    // The plug: prefix is the plug-in's URI with a colon added, so plug:project stands for the URI
    // followed by ":project". The audioPort function relies on the lv2:, pg: and plug: prefixes
    // declared here. For version "1.4.2" the minor version is 4 and the micro version 2, while
    // doap:revision carries the whole string.
    os << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
          "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
          "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
          "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
          "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
          "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
          "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
          "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
          "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
          "@prefix plug:  <"
       << plugin.uri << ":> .\n"
                        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                        "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                        "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                        "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
                        "\n"
                        "plug:input_group_1\n"
                        "\ta pg:InputGroup ;\n"
                        "\tlv2:name \"Input\" ;\n"
                        "\tlv2:symbol \"input_group_1\" .\n"
                        "\n"
                        "plug:output_group_1\n"
                        "\ta pg:OutputGroup ;\n"
                        "\tlv2:name \"Output\" ;\n"
                        "\tlv2:symbol \"output_group_1\" .\n"
                        "\n"
                        // A plug-in that makes MIDI and no sound of its own is a MIDI plug-in to hosts. lilv
                        // takes the plug-in's class from its types, so the maintainer and the release (whose
                        // domain is doap:Project) are the project's, which the plug-in names.
                        "<"
       << plugin.uri << ">\n"
                        "\tui:ui <"
       << plugin.uri << uiSuffix << "> ;\n"
                                    "\ta lv2:MIDIPlugin ;\n"
                                    "\tlv2:project plug:project ;\n"
                                    "\tdoap:name \""
       << plugin.name << "\" ;\n"
                         "\tdoap:description \""
       << plugin.name << "\" ;\n"
                         "\tlv2:minorVersion "
       << versionPart (plugin.version, 1) << " ;\n"
                                             "\tlv2:microVersion "
       << versionPart (plugin.version, 2) << " .\n"
                                             "\n"
                                             "plug:project\n"
                                             "\ta doap:Project ;\n"
                                             "\tdoap:name \""
       << plugin.name << "\" ;\n"
                         "\tdoap:maintainer [\n"
                         "\t\ta foaf:Person ;\n"
                         "\t\tfoaf:name \""
       << plugin.vendor << "\" ;\n"
                           "\t] ;\n"
                           "\tdoap:release [\n"
                           "\t\ta doap:Version ;\n"
                           "\t\tdoap:revision \""
       << plugin.version << "\" ;\n"
                            "\t] .\n"
                            "\n"
                            "<"
       << plugin.uri << ">\n"
                        "\tlv2:optionalFeature\n"
                        "\t\tlv2:hardRTCapable ;\n"
                        "\tlv2:extensionData\n"
                        "\t\tstate:interface ;\n"
                        "\tlv2:requiredFeature\n"
                        "\t\turid:map ,\n"
                        "\t\topts:options ,\n"
                        "\t\tbufs:boundedBlockLength ;\n"
                        "\tpg:mainInput plug:input_group_1 ;\n"
                        "\tpg:mainOutput plug:output_group_1 ;\n"
                        "\tlv2:port [\n";

    // The text above ends with an open bracket after lv2:port. Each separator from here on closes
    // one port and opens the next, so a port added between these needs its own separator, or two
    // ports would run together into one.
    audioPort (os, audioIn1, true, 1);
    os << "\t] , [\n";
    audioPort (os, audioIn2, true, 2);
    os << "\t] , [\n";
    audioPort (os, audioOut1, false, 1);
    os << "\t] , [\n";
    audioPort (os, audioOut2, false, 2);

    // patch:Message stays among the supported types as the bundle has always listed it; the
    // plug-in passes such events over.
    os << "\t] , [\n"
          "\t\ta lv2:InputPort , atom:AtomPort ;\n"
          "\t\trsz:minimumSize "
       << minimumEventBufferSize << " ;\n"
                                    "\t\tatom:bufferType atom:Sequence ;\n"
                                    "\t\tatom:supports\n"
                                    "\t\t\tmidi:MidiEvent ,\n"
                                    "\t\t\tpatch:Message ,\n"
                                    "\t\t\ttime:Position ;\n"
                                    "\t\tlv2:designation lv2:control ;\n"
                                    "\t\tlv2:index "
       << eventsIn << " ;\n"
                      "\t\tlv2:symbol \"in\" ;\n"
                      "\t\tlv2:name \"In\" ;\n"
                      "\t] , [\n"
                      "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
                      "\t\trsz:minimumSize "
       << minimumEventBufferSize << " ;\n"
                                    "\t\tatom:bufferType atom:Sequence ;\n"
                                    "\t\tatom:supports\n"
                                    "\t\t\tmidi:MidiEvent ,\n"
                                    "\t\t\tpatch:Message ;\n"
                                    "\t\tlv2:designation lv2:control ;\n"
                                    "\t\tlv2:index "
       << eventsOut << " ;\n"
                       "\t\tlv2:symbol \"out\" ;\n"
                       "\t\tlv2:name \"Out\" ;\n"
                       "\t] , [\n"
                       "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                       "\t\tlv2:designation lv2:latency ;\n"
                       "\t\tlv2:symbol \"latency\" ;\n"
                       "\t\tlv2:name \"Latency\" ;\n"
                       "\t\tlv2:index "
       << latency << " ;\n"
                     "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
                     "\t\tunits:unit units:frame ;\n"
                     "\t] , [\n"
                     "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                     "\t\tlv2:designation lv2:freeWheeling ;\n"
                     "\t\tlv2:symbol \"freeWheeling\" ;\n"
                     "\t\tlv2:name \"Free Wheeling\" ;\n"
                     "\t\tlv2:default 0.0 ;\n"
                     "\t\tlv2:minimum 0.0 ;\n"
                     "\t\tlv2:maximum 1.0 ;\n"
                     "\t\tlv2:index "
       << freeWheeling << " ;\n"
                          "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
                          "\t] , [\n"
                          "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                          "\t\tlv2:designation lv2:enabled ;\n"
                          "\t\tlv2:symbol \"enabled\" ;\n"
                          "\t\tlv2:name \"Enabled\" ;\n"
                          "\t\tlv2:default 1.0 ;\n"
                          "\t\tlv2:minimum 0.0 ;\n"
                          "\t\tlv2:maximum 1.0 ;\n"
                          "\t\tlv2:index "
       << enabled << " ;\n"
                     "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
                     "\t]";

    // Each parameter is a control input port in its own units: the interface to a plug-in's
    // values that every LV2 host reads, sets and records automation for. A switch is toggled, so
    // that hosts show it as one; no scale points (toggled and integer say it all).
    for (int i = 0; i < NordwispParameters::numParameters; ++i)
    {
        // The same i picks the table row and, through forParameter, the port index, so a row's
        // place in the table decides its port. The row's id becomes the port's symbol, under which
        // hosts keep saved values: changing an id cuts existing sessions and presets off from that
        // parameter.
        const auto& info = NordwispParameters::all[(size_t) i];

        // The separator comes first here, as the port before, fixed or from the table, has closed
        // its bracket and written nothing after it.
        os << " , [\n"
              "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
              "\t\tlv2:index "
           << forParameter (i) << " ;\n"
                                  "\t\tlv2:symbol \""
           << info.id << "\" ;\n"
                         "\t\tlv2:name \""
           << info.name << "\" ;\n"
                           "\t\tlv2:default "
           << number (info.defaultValue) << " ;\n"
                                            "\t\tlv2:minimum "
           << number (info.minimum) << " ;\n"
                                       "\t\tlv2:maximum "
           << number (info.maximum) << " ;\n";

        // Any other kind gets no port property, which leaves hosts to treat the port as a
        // continuous value between its minimum and maximum.
        if (info.kind == NordwispParameters::Kind::boolean)
            os << "\t\tlv2:portProperty lv2:toggled ;\n";
        else if (info.kind == NordwispParameters::Kind::integer)
            os << "\t\tlv2:portProperty lv2:integer ;\n";

        // No comma or line end here: what follows is either the next port's separator or, after
        // the last parameter, the semicolon that ends the port list.
        os << "\t]";
    }

    // The semicolon ends the list of ports but stays with the plug-in as subject, and the final
    // point closes it. The option named here goes with the required bufs:boundedBlockLength:
    // through it the host tells the plug-in the longest block it will send.
    os << " ;\n"
          "\topts:supportedOption\n"
          "\t\tbufs:maxBlockLength .\n";
    return os.str();
}

// Builds ui.ttl, the features and options of the interface that the manifest declares. A host that
// lacks a required feature should not load the interface, so moving a line between the required
// and optional lists changes which hosts can show it.
std::string ui (const Plugin& plugin)
{
    std::ostringstream os;
    // Instance access hands the interface a pointer to the running plug-in, so both must live in
    // the same process. It is written as a full URI because no prefix is declared for it.
    os << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
          "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
          "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
          "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
          "\n"
          "<"
       << plugin.uri << NordwispLv2Ports::uiSuffix << ">\n"
                                                      "\tlv2:extensionData\n"
                                                      "\t\tui:idleInterface ,\n"
                                                      "\t\topts:interface ,\n"
                                                      "\t\tui:resize ;\n"
                                                      "\n"
                                                      "\tlv2:requiredFeature\n"
                                                      "\t\tui:idleInterface ,\n"
                                                      "\t\turid:map ,\n"
                                                      "\t\tui:parent ,\n"
                                                      "\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n"
                                                      "\n"
                                                      "\tlv2:optionalFeature\n"
                                                      "\t\tui:resize ,\n"
                                                      "\t\tui:touch ,\n" // gestures on the parameters' ports, where the host records them
                                                      "\t\topts:options ;\n"
                                                      "\n"
                                                      "\topts:supportedOption\n"
                                                      "\t\tui:scaleFactor ,\n"
                                                      "\t\tparam:sampleRate .\n";
    return os.str();
}

// Writes one file of the bundle, replacing one already there. The folder must exist, since opening
// a file doesn't create it. On failure it reports the path and returns false, which makes main
// stop.
bool write (const std::string& folder, const char* name, const std::string& text)
{
    const auto path = folder + "/" + name;
    // Binary mode keeps the line ends as a bare newline on every system, so the same arguments
    // give the same bytes wherever the tool runs.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered, and a full disk may show only then. The check
    // therefore has to come after it; the stream also remembers a failed open or write, so one
    // check covers all three.
    file.close();

    if (! file)
    {
        std::cerr << "nordwisp-lv2-ttl: cannot write " << path << std::endl;
        return false;
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Six arguments and the program's own name.
    if (argc != 7)
    {
        std::cerr << "usage: nordwisp-lv2-ttl <bundle folder> <plug-in URI> <name> <vendor> <version> <binary file name>" << std::endl;
        // A wrong call exits with 2 and a failed write with 1, so a build script can tell them
        // apart.
        return 2;
    }

    const std::string folder (argv[1]);
    const Plugin plugin { argv[2], argv[3], argv[4], argv[5], argv[6] };

    // The chain stops at the first file that can't be written, and the later texts are then not
    // even built. Files written before it stay in the folder, so after a failure the bundle may
    // hold new and old descriptions side by side.
    return write (folder, "manifest.ttl", manifest (plugin)) && write (folder, "dsp.ttl", dsp (plugin)) && write (folder, "ui.ttl", ui (plugin))
               ? 0
               : 1;
}
