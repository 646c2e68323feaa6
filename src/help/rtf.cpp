#include "help/rtf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace kovrin::rtf {

namespace {

// 0x80..0x9F of code page 1252; the five unassigned bytes keep their C1 value
// as the Windows conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 0x80..0xFF of the other single-byte code pages a file may name (\ansicpg,
// \fcharset, \cpg); bytes a page leaves unassigned keep their own value.
struct CodePageTable {
  // The code page number that codePageTable is asked for: a \ansicpg or \cpg value, or what
  // charsetCodePage gives for a \fcharset.
  int number;
  // The UTF-16 value of each byte from 0x80 to 0xFF, indexed by byte - 0x80.
  std::array<char16_t, 128> high;
};
// Searched from the start; a page that is not listed here decodes its high bytes with fromCp1252
// instead.
constexpr CodePageTable kCodePages[] = {
    {437, {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
           0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
           0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
           0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
           0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
           0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
           0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
           0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
           0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
           0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
           0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
           0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0}},
    {850, {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
           0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
           0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1,
           0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD,
           0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2,
           0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534,
           0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
           0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
           0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4,
           0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD,
           0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0,
           0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0}},
    {874, {0x20AC, 0x0081, 0x0082, 0x0083, 0x0084, 0x2026, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A,
           0x008B, 0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0,
           0x0E01, 0x0E02, 0x0E03, 0x0E04, 0x0E05, 0x0E06, 0x0E07, 0x0E08, 0x0E09, 0x0E0A, 0x0E0B,
           0x0E0C, 0x0E0D, 0x0E0E, 0x0E0F, 0x0E10, 0x0E11, 0x0E12, 0x0E13, 0x0E14, 0x0E15, 0x0E16,
           0x0E17, 0x0E18, 0x0E19, 0x0E1A, 0x0E1B, 0x0E1C, 0x0E1D, 0x0E1E, 0x0E1F, 0x0E20, 0x0E21,
           0x0E22, 0x0E23, 0x0E24, 0x0E25, 0x0E26, 0x0E27, 0x0E28, 0x0E29, 0x0E2A, 0x0E2B, 0x0E2C,
           0x0E2D, 0x0E2E, 0x0E2F, 0x0E30, 0x0E31, 0x0E32, 0x0E33, 0x0E34, 0x0E35, 0x0E36, 0x0E37,
           0x0E38, 0x0E39, 0x0E3A, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x0E3F, 0x0E40, 0x0E41, 0x0E42,
           0x0E43, 0x0E44, 0x0E45, 0x0E46, 0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D,
           0x0E4E, 0x0E4F, 0x0E50, 0x0E51, 0x0E52, 0x0E53, 0x0E54, 0x0E55, 0x0E56, 0x0E57, 0x0E58,
           0x0E59, 0x0E5A, 0x0E5B, 0x00FC, 0x00FD, 0x00FE, 0x00FF}},
    {1250, {0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160,
            0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
            0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
            0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
            0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
            0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
            0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
            0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
            0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
            0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9}},
    {1251, {0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
            0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
            0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
            0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411,
            0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
            0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
            0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
            0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D,
            0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
            0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F}},
    {1253, {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x008A,
            0x2039, 0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0,
            0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x2015, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6,
            0x00B7, 0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F, 0x0390, 0x0391,
            0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C,
            0x039D, 0x039E, 0x039F, 0x03A0, 0x03A1, 0x00D2, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
            0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF, 0x03B0, 0x03B1, 0x03B2,
            0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD,
            0x03BE, 0x03BF, 0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8,
            0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0x00FF}},
    {1254, {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178, 0x00A0,
            0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
            0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1,
            0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
            0x00CD, 0x00CE, 0x00CF, 0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
            0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, 0x00E0, 0x00E1, 0x00E2,
            0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED,
            0x00EE, 0x00EF, 0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8,
            0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF}},
    {1255, {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x008A,
            0x2039, 0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0,
            0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00D7, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
            0x00B7, 0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x05B0, 0x05B1,
            0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7, 0x05B8, 0x05B9, 0x00CA, 0x05BB, 0x05BC,
            0x05BD, 0x05BE, 0x05BF, 0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3,
            0x05F4, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x05D0, 0x05D1, 0x05D2,
            0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, 0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD,
            0x05DE, 0x05DF, 0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7, 0x05E8,
            0x05E9, 0x05EA, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x00FF}},
    {1256, {0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679,
            0x2039, 0x0152, 0x0686, 0x0698, 0x0688, 0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA, 0x00A0,
            0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
            0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F, 0x06C1, 0x0621,
            0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C,
            0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
            0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643, 0x00E0, 0x0644, 0x00E2,
            0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A,
            0x00EE, 0x00EF, 0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7, 0x0651,
            0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2}},
    {1257, {0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x008A,
            0x2039, 0x008C, 0x00A8, 0x02C7, 0x00B8, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x00AF, 0x02DB, 0x009F, 0x00A0,
            0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00D8, 0x00A9, 0x0156, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x00C6, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
            0x00B7, 0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6, 0x0104, 0x012E,
            0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112, 0x010C, 0x00C9, 0x0179, 0x0116, 0x0122,
            0x0136, 0x012A, 0x013B, 0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,
            0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF, 0x0105, 0x012F, 0x0101,
            0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113, 0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137,
            0x012B, 0x013C, 0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7, 0x0173,
            0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9}},
    {1258, {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x008A,
            0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x009A, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178, 0x00A0,
            0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
            0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
            0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1,
            0x00C2, 0x0102, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x0300,
            0x00CD, 0x00CE, 0x00CF, 0x0110, 0x00D1, 0x0309, 0x00D3, 0x00D4, 0x01A0, 0x00D6, 0x00D7,
            0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x01AF, 0x0303, 0x00DF, 0x00E0, 0x00E1, 0x00E2,
            0x0103, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0301, 0x00ED,
            0x00EE, 0x00EF, 0x0111, 0x00F1, 0x0323, 0x00F3, 0x00F4, 0x01A1, 0x00F6, 0x00F7, 0x00F8,
            0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x01B0, 0x20AB, 0x00FF}},
    {10000, {0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
             0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
             0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
             0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4,
             0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202,
             0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1,
             0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3,
             0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
             0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A,
             0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
             0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF,
             0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7}},

};

// Linear search that returns nullptr for any unlisted number, 1252 included. Callers then take the
// high half from fromCp1252.
const std::array<char16_t, 128>* codePageTable(int number) {
  for (const CodePageTable& t : kCodePages)
    if (t.number == number) return &t.high;
  return nullptr;
}

// Deeper groups than this are counted but share their parent's state, so a
// file of nothing but "{" costs no memory; only a destination started in one
// keeps what it changed, to undo it when the group closes.
constexpr std::size_t kMaxDepth = 512;
// Upper bound on a parameter's magnitude. More digits leave it at this value, so "\fs99999999999"
// reads as 1000000000 and characterFormat then clamps it to 1000.
constexpr int kMaxParam = 1000000000;

// Where characters go: into runs (Text), nowhere (Skip), into the last font's name (FontTable),
// only ';' counts (ColorTable), or into the current field's instruction (FieldInst).
enum class Dest { Text, Skip, FontTable, ColorTable, FieldInst };

// Everything a group saves on '{' and gets back on '}'; m_cur holds the live copy.
struct State {
  CharFormat fmt;
  Align align = Align::Left;
  Dest dest = Dest::Text;
  int uc = 1;      // bytes that stand in for each \u character
  // -1 when the group is in no field; otherwise an index into m_fields.
  int field = -1;  // the field whose group this is in
};

// Destinations whose text is not part of the document.
bool isSkippedDestination(std::string_view w) {
  // Matched exactly and case-sensitively against the control word, which control() has already cut
  // to at most 32 letters.
  static constexpr std::string_view kSkip[] = {"annotation",
                                               "atnauthor",
                                               "atnid",
                                               "author",
                                               "bkmkend",
                                               "bkmkstart",
                                               "buptim",
                                               "colorschememapping",
                                               "comment",
                                               "company",
                                               "creatim",
                                               "datastore",
                                               "docvar",
                                               "doccomm",
                                               "filetbl",
                                               "footer",
                                               "footerf",
                                               "footerl",
                                               "footerr",
                                               "footnote",
                                               "ftncn",
                                               "ftnsep",
                                               "ftnsepc",
                                               "aftncn",
                                               "aftnsep",
                                               "aftnsepc",
                                               "generator",
                                               "header",
                                               "headerf",
                                               "headerl",
                                               "headerr",
                                               "info",
                                               "keywords",
                                               "latentstyles",
                                               "listoverridetable",
                                               "listtable",
                                               "mmathPr",
                                               "nonshppict",
                                               "object",
                                               "operator",
                                               "pgdsctbl",
                                               "pict",
                                               "pn",
                                               "printim",
                                               "revtbl",
                                               "revtim",
                                               "rsidtbl",
                                               "shp",
                                               "stylesheet",
                                               "subject",
                                               "tc",
                                               "themedata",
                                               "title",
                                               "txe",
                                               "userprops",
                                               "wgrffmtfilter",
                                               "xe",
                                               "xmlnstbl",
                                               "objdata",
                                               "blipuid",
                                               "shpinst",
                                               "sp",
                                               "fldtype",
                                               "datafield",
                                               "formfield",
                                               "mhtmltag",
                                               "htmltag",
                                               "passwordhash"};
  // A linear scan, which is enough for a list of this size read once per control word.
  return std::find(std::begin(kSkip), std::end(kSkip), w) != std::end(kSkip);
}

bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
// -1 for anything that is not a hex digit; hexByte takes that as the end of the escape.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Skips leading spaces, tabs, CR and LF, then wants the exact, case-sensitive "{\rtf". For
// example, "\r\n{\rtf1" passes and "{\RTF1" does not. Input shorter than the header gives a
// shorter substring, which compares unequal.
bool startsWithRtfHeader(std::string_view b) {
  std::size_t i = 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  return b.substr(i, 5) == "{\\rtf";
}

// Single-pass RTF reader. The member functions share m_cur, the position m_i and the Document
// being built, so each control word acts on the state that the bytes before it left.
class Reader {
 public:
  Reader(std::string_view bytes, const Limits& limits) : m_b(bytes), m_limits(limits) {
    // The document always starts with one empty paragraph, so paragraphs.back() is valid from the
    // first character on.
    m_doc.paragraphs.emplace_back();
  }

  // Dispatches on each byte. A text byte also clears m_ignorable, so a "\*" marks only a control
  // word that follows it directly.
  Document run() {
    while (m_i < m_b.size() && !m_full) {
      const unsigned char c = static_cast<unsigned char>(m_b[m_i]);
      if (c == '{') {
        ++m_i;
        openGroup();
      } else if (c == '}') {
        ++m_i;
        closeGroup();
      } else if (c == '\\') {
        ++m_i;
        control();
      } else {
        ++m_i;
        m_ignorable = false;
        byte(c);
      }
    }
    // Must run before the move, because it trims the trailing empty paragraph.
    finish();
    return std::move(m_doc);
  }

 private:
  // A field: its instruction text and, once its result starts, its link.
  struct Field {
    // Text gathered while the destination is FieldInst. fieldLink clears it once it has been read.
    std::string instruction;
    // Set by fieldLink, so the instruction is parsed into a link at most once per field.
    bool settled = false;
    // Index into m_doc.links, or -1 when the instruction gives no hyperlink target.
    int link = -1;
  };
  // A control word's number, when it has one.
  struct Param {
    // False when the word had no digits; value then stays 0, and words such as \b treat it as
    // "on".
    bool given = false;
    int value = 0;
  };
  // The state before a destination that began in a group past the depth limit.
  struct DeepState {
    std::size_t depth;  // the value of m_overflow inside that group
    // The state to return to when that deep group closes.
    State outer;
  };

  void openGroup() {
    m_skip = 0;
    m_ignorable = false;
    // Past kMaxDepth the group only adds to m_overflow. m_cur stays shared with the parent and
    // nothing is pushed, so memory stays bounded.
    if (m_stack.size() >= kMaxDepth) {
      ++m_overflow;
      return;
    }
    m_stack.push_back(m_cur);
  }

  void closeGroup() {
    m_skip = 0;
    m_ignorable = false;
    // A '}' closes an unpushed deep group first. Example: at depth 512, "{" makes m_overflow 1,
    // "\fonttbl" records DeepState{1, state}, and the "}" restores that state, pops it and drops
    // m_overflow to 0.
    if (m_overflow > 0) {
      if (!m_deep.empty() && m_deep.back().depth == m_overflow) {
        leaveGroup(m_deep.back().outer);
        m_deep.pop_back();
      }
      --m_overflow;
      return;
    }
    if (m_stack.empty()) return;  // a stray "}" changes nothing
    leaveGroup(m_stack.back());
    m_stack.pop_back();
  }

  // A colour entry that has components but no closing ';' is still stored when its table's group
  // ends.
  void leaveGroup(const State& outer) {
    if (m_cur.dest == Dest::ColorTable && m_colorOpen) endColor();
    m_cur = outer;
  }

  // A group past the depth limit shares its parent's state, but a destination
  // it starts must end with it, or the rest of the document would be lost.
  void keepStateOfDeepGroup() {
    // Only groups past the depth limit need this; a normal group already has its state on m_stack.
    if (m_overflow == 0) return;
    // One entry per deep group. A second destination word in the same group keeps the state from
    // before the first.
    if (m_deep.empty() || m_deep.back().depth != m_overflow)
      m_deep.push_back(DeepState{m_overflow, m_cur});
  }

  // A text byte outside of control words.
  void byte(unsigned char c) {
    // Line breaks in the source are not paragraph marks (only \par and "\" followed by a newline
    // are), and NUL carries nothing.
    if (c == '\r' || c == '\n' || c == 0) return;
    if (c == '\t') {
      emit(U'\t');
      return;
    }
    // Every other control byte below a space is dropped.
    if (c < 0x20) return;
    emit(decode(c));
  }

  // A byte of text in the code page in force: the current font's charset or
  // code page, else the document's.
  char32_t decode(unsigned char c) {
    // ASCII bytes are the same in every supported page, so no lookup is needed.
    if (c < 0x80) return c;
    const int page = codePage();
    // Caches the last lookup. The initial m_lastPage of 1252 with a null table agrees with
    // codePageTable(1252).
    if (page != m_lastPage) {
      m_lastPage = page;
      m_lastTable = codePageTable(page);
    }
    // A page with no table, such as one that charsetCodePage maps but kCodePages does not list,
    // decodes as 1252.
    return m_lastTable ? char32_t((*m_lastTable)[c - 0x80]) : fromCp1252(c);
  }

  int codePage() const {
    // 0 stands for "no page of its own", the same value charsetCodePage returns for charsets it
    // does not map.
    int own = 0;
    if (m_cur.dest == Dest::FontTable) {
      // A font's name is written in its own charset.
      if (m_fontOpen) own = m_doc.fonts.back().codePage;
    } else {
      // As the window picks the font: an unknown or no number is the default one.
      auto it = m_cur.fmt.font >= 0 ? m_firstFont.find(m_cur.fmt.font) : m_firstFont.end();
      // Like Document::font, this uses the first table entry with that number, and falls back to
      // the \deff font.
      if (it == m_firstFont.end()) it = m_firstFont.find(m_doc.defaultFont);
      if (it != m_firstFont.end()) own = m_doc.fonts[it->second].codePage;
    }
    // The document's page (\ansicpg, \ansi, \pc, \pca or \mac) applies when the font has none.
    return own ? own : m_doc.codePage;
  }

  // A character of the text: subject to the \u fallback skip.
  void emit(char32_t cp) {
    if (m_skip > 0) {
      --m_skip;
      return;
    }
    // A high surrogate followed by an ordinary character becomes U+FFFD in front of it.
    flushSurrogate();
    put(cp);
  }

  // A high surrogate that no low one follows stands for nothing readable.
  void flushSurrogate() {
    if (!m_highSurrogate) return;
    m_highSurrogate = 0;
    put(0xFFFD);
  }

  // Unlike emit, this ignores m_skip, so unicode() can output its own character and only then arm
  // the skip for the fallback after it.
  void put(char32_t cp) {
    switch (m_cur.dest) {
      case Dest::Text:
        appendText(cp);
        break;
      case Dest::Skip:
        break;
      case Dest::FontTable:
        // ';' ends the font entry. Text after it is dropped until the next \f opens a new one.
        if (cp == U';') {
          m_fontOpen = false;
        } else if (m_fontOpen) {
          appendUtf8(m_doc.fonts.back().name, cp);
        }
        break;
      case Dest::ColorTable:
        // A ';' with no \red, \green or \blue before it stores a default Color{}, whose automatic
        // flag no component word has cleared.
        if (cp == U';') endColor();
        break;
      case Dest::FieldInst:
        // Text inside \fldinst outside any \field never reaches here, because destination() makes
        // that group Skip.
        if (m_cur.field >= 0) appendUtf8(m_fields[std::size_t(m_cur.field)].instruction, cp);
        break;
    }
  }

  void appendText(char32_t cp) {
    Paragraph& p = m_doc.paragraphs.back();
    // A run continues only while the format is exactly the same, so any change of bold, font,
    // colour or link starts a new run.
    const bool newRun = p.runs.empty() || p.runs.back().format != m_cur.fmt;
    // Checked before anything is added. Example: with limits.characters = 10, the eleventh
    // character sets m_full, and run() stops reading. Paragraph marks do not count against either
    // limit.
    if ((newRun && m_runs == m_limits.runs) || m_characters == m_limits.characters) {
      m_full = true;
      return;
    }
    if (newRun) {
      p.runs.push_back(Run{m_cur.fmt, {}});
      ++m_runs;
    }
    ++m_characters;
    appendUtf8(p.runs.back().text, cp);
    // Text after a paragraph mark means finish must keep the last paragraph.
    m_endedWithPar = false;
  }

  void newParagraph() {
    // A pending high surrogate becomes U+FFFD at the end of the paragraph it belonged to.
    flushSurrogate();
    m_doc.paragraphs.emplace_back();
    // The new paragraph takes the current group's alignment, so a \qc before \par carries over.
    m_doc.paragraphs.back().align = m_cur.align;
    m_endedWithPar = true;
  }

  void setAlign(Align a) {
    m_cur.align = a;
    // Alignment words inside a font or colour table change the group state but not the visible
    // paragraph.
    if (m_cur.dest == Dest::Text) m_doc.paragraphs.back().align = a;
  }

  void endColor() {
    // Table position is the colour number, so the leading ';' of a typical table is entry 0.
    m_doc.colors.push_back(m_color);
    m_color = Color{};
    m_colorOpen = false;
  }

  void control() {
    // A backslash at the very end of the input is ignored.
    if (m_i >= m_b.size()) return;
    const unsigned char c = static_cast<unsigned char>(m_b[m_i]);
    // A non-letter after the backslash is a one-character control symbol with no parameter.
    if (!isLetter(c)) {
      ++m_i;
      symbol(c);
      return;
    }
    const std::size_t start = m_i;
    while (m_i < m_b.size() && isLetter(static_cast<unsigned char>(m_b[m_i]))) ++m_i;
    // Names longer than 32 letters are cut, so they match no known word; all their letters are
    // still consumed.
    std::string_view w = m_b.substr(start, std::min<std::size_t>(m_i - start, 32));
    bool hasParam = false;
    int param = 0;
    bool negative = false;
    // '-' is a sign only when a digit follows it; otherwise it stays in the input as text.
    if (m_i + 1 < m_b.size() && m_b[m_i] == '-' &&
        isDigit(static_cast<unsigned char>(m_b[m_i + 1]))) {
      negative = true;
      ++m_i;
    }
    while (m_i < m_b.size() && isDigit(static_cast<unsigned char>(m_b[m_i]))) {
      hasParam = true;
      // Capped before the next digit could pass it: a long has 32 bits on Windows.
      const int digit = m_b[m_i] - '0';
      // Example: param 100000000 with digit 5 exceeds (1000000000 - 5) / 10 = 99999999, so param
      // becomes kMaxParam instead of overflowing.
      param = param <= (kMaxParam - digit) / 10 ? param * 10 + digit : kMaxParam;
      ++m_i;
    }
    if (negative) param = -param;
    if (m_i < m_b.size() && m_b[m_i] == ' ') ++m_i;  // the delimiter belongs to the word
    // The \* flag belongs to this word alone; it is taken and cleared before the word is handled.
    const bool ignorable = m_ignorable;
    m_ignorable = false;
    word(w, Param{hasParam, param}, ignorable);
  }

  void symbol(unsigned char c) {
    m_ignorable = false;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        // Escaped braces and backslashes are literal text.
        emit(c);
        break;
      case '~':
        // "\~" becomes U+00A0 and "\_" U+2011.
        emit(0x00A0);
        break;
      case '_':
        emit(0x2011);
        break;
      case '-':
        break;  // optional hyphen
      case '*':
        // Marks the next control word as an ignorable destination; destination() skips it if it
        // does not know it.
        m_ignorable = true;
        break;
      case '\r':
      case '\n':
        // Backslash plus a line break is a paragraph mark, but only in body text.
        if (m_cur.dest == Dest::Text) newParagraph();
        break;
      case '\'':
        hexByte();
        break;
      default:
        break;
    }
  }

  // \'hh: a byte of the code page in force.
  void hexByte() {
    // A missing or non-hex digit ends the escape. Digits already read stay consumed, so in "\'4z"
    // the '4' is lost and the 'z' is read as text.
    const int hi = m_i < m_b.size() ? hexValue(static_cast<unsigned char>(m_b[m_i])) : -1;
    if (hi < 0) return;
    ++m_i;
    const int lo = m_i < m_b.size() ? hexValue(static_cast<unsigned char>(m_b[m_i])) : -1;
    if (lo < 0) return;
    ++m_i;
    const auto b = static_cast<unsigned char>(hi * 16 + lo);
    if (b != 0) emit(decode(b));
  }

  void word(std::string_view w, Param param, bool ignorable) {
    // Handled even in skipped destinations, so binary bytes are never taken for braces or control
    // words.
    if (w == "bin") {
      // Binary data follows; its length is the parameter.
      const std::size_t len = param.value > 0 ? std::size_t(param.value) : 0;
      m_i = std::min(m_b.size(), m_i + len);
      return;
    }
    if (m_cur.dest == Dest::Skip) return;
    // Destination words are checked before table words, so a nested destination inside a font or
    // colour table still takes effect.
    if (destination(w, ignorable)) return;
    switch (m_cur.dest) {
      case Dest::FontTable:
        fontTableWord(w, param.value);
        return;
      case Dest::ColorTable:
        colorTableWord(w, param.value);
        return;
      case Dest::FieldInst:
        if (w == "u") unicode(param.value);
        return;
      case Dest::Text:
      case Dest::Skip:
        break;
    }
    // Order matters only for speed: these three sets share no word.
    if (paragraphWord(w)) return;
    if (characterFormat(w, param)) return;
    specialCharacter(w, param.value);
  }

  // Words that start a destination; true when w is one.
  bool destination(std::string_view w, bool ignorable) {
    enum class Kind { None, FontTable, ColorTable, Field, FieldInst, FieldResult, Skip };
    // Known destinations win over \*, so "{\*\fldinst ...}" is still read as an instruction. Any
    // unknown word after \* becomes Skip.
    const Kind kind = w == "fonttbl"                         ? Kind::FontTable
                      : w == "colortbl"                      ? Kind::ColorTable
                      : w == "field"                         ? Kind::Field
                      : w == "fldinst"                       ? Kind::FieldInst
                      : w == "fldrslt"                       ? Kind::FieldResult
                      : ignorable || isSkippedDestination(w) ? Kind::Skip
                                                             : Kind::None;
    if (kind == Kind::None) return false;
    // Must come before m_cur changes, so a deep group saves the state from before the destination.
    keepStateOfDeepGroup();
    switch (kind) {
      case Kind::FontTable:
        m_cur.dest = Dest::FontTable;
        m_fontOpen = false;
        break;
      case Kind::ColorTable:
        m_cur.dest = Dest::ColorTable;
        m_color = Color{};
        m_colorOpen = false;
        break;
      case Kind::Field:
        // The field itself leaves the destination unchanged; its \fldinst and \fldrslt groups set
        // it.
        m_fields.emplace_back();
        m_cur.field = int(m_fields.size()) - 1;
        break;
      case Kind::FieldInst:
        // An instruction outside any field has no field to collect into and is skipped.
        m_cur.dest = m_cur.field >= 0 ? Dest::FieldInst : Dest::Skip;
        break;
      case Kind::FieldResult:
        m_cur.dest = Dest::Text;
        if (m_cur.field >= 0) {
          const int link = fieldLink(m_fields[std::size_t(m_cur.field)]);
          // The link becomes part of the format, so the result text forms runs of its own,
          // separate from its neighbours.
          if (link >= 0) m_cur.fmt.link = link;
        }
        break;
      case Kind::Skip:
        m_cur.dest = Dest::Skip;
        break;
      case Kind::None:
        break;
    }
    return true;
  }

  // A field's link is settled where its result starts, so a field of many
  // result groups reads its instruction once.
  int fieldLink(Field& f) {
    if (!f.settled) {
      f.settled = true;
      std::string target = hyperlinkTarget(f.instruction);
      if (!target.empty()) {
        m_doc.links.push_back(std::move(target));
        f.link = int(m_doc.links.size()) - 1;
      }
      f.instruction = std::string();
    }
    return f.link;
  }

  void fontTableWord(std::string_view w, int param) {
    if (w == "f") {
      // A repeated font number adds another entry, but try_emplace keeps the map pointing at the
      // first one, as Document::font does.
      m_doc.fonts.push_back(Font{param, {}});
      m_firstFont.try_emplace(param, m_doc.fonts.size() - 1);
      m_fontOpen = true;
    } else if (w == "fcharset" && m_fontOpen) {
      // A charset that charsetCodePage does not map gives 0, which makes codePage() use the
      // document's page.
      m_doc.fonts.back().codePage = charsetCodePage(param);
    } else if (w == "cpg" && m_fontOpen) {
      m_doc.fonts.back().codePage = param > 0 ? param : 0;
    } else if (w == "u") {
      unicode(param);
    }
  }

  void colorTableWord(std::string_view w, int param) {
    std::uint8_t* part = w == "red"     ? &m_color.red
                         : w == "green" ? &m_color.green
                         : w == "blue"  ? &m_color.blue
                                        : nullptr;
    if (!part) return;
    *part = std::uint8_t(std::clamp(param, 0, 255));
    m_color.automatic = false;
    // Marks a component as seen, so leaveGroup stores the entry even without a closing ';'.
    m_colorOpen = true;
  }

  // Paragraph marks and alignment; true when w is one of them.
  bool paragraphWord(std::string_view w) {
    // Sections, pages and table rows all become plain paragraph breaks.
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
      newParagraph();
    } else if (w == "pard" || w == "ql") {
      setAlign(Align::Left);
    } else if (w == "qc") {
      setAlign(Align::Center);
    } else if (w == "qr") {
      setAlign(Align::Right);
    } else if (w == "qj") {
      setAlign(Align::Justify);
    } else {
      return false;
    }
    return true;
  }

  // Bold, italic, underline, size, font and colour; true when w is one of them.
  bool characterFormat(std::string_view w, Param param) {
    static constexpr std::string_view kUnderlines[] = {
        "ul",  "uld",    "uldash",  "uldashd", "uldashdd", "uldb",    "ulth",
        "ulw", "ulwave", "ulhwave", "ulldash", "ulthd",    "ulthdash"};
    CharFormat& f = m_cur.fmt;
    const int p = param.value;
    // \b and \b1 turn bold on, \b0 turns it off; the same holds for italic and the underline
    // words.
    const bool on = !param.given || p != 0;
    if (w == "b") {
      f.bold = on;
    } else if (w == "i") {
      f.italic = on;
    } else if (std::find(std::begin(kUnderlines), std::end(kUnderlines), w) !=
               std::end(kUnderlines)) {
      f.underline = on;
    } else if (w == "ulnone") {
      f.underline = false;
    } else if (w == "fs") {
      // Half-points: \fs20 is 10 pt. \fs0, a negative value or no number gives the default 24, and
      // \fs1 is raised to 2.
      f.halfPoints = p > 0 ? std::clamp(p, 2, 1000) : 24;
    } else if (w == "f") {
      // \f with no number gives -1, which codePage() resolves to the \deff font.
      f.font = param.given ? p : -1;
    } else if (w == "cf") {
      f.color = p > 0 ? p : 0;
    } else if (w == "plain") {
      // Resets every attribute except the link, so \plain inside a field result keeps the text
      // linked.
      f = CharFormat{.link = f.link};
    } else if (w == "deff") {
      m_doc.defaultFont = p;
    } else if (w == "ansicpg") {
      // \ansicpg0 or a negative value falls back to 1252.
      m_doc.codePage = p > 0 ? p : 1252;
    } else if (w == "ansi") {
      m_doc.codePage = 1252;
    } else if (w == "pc") {
      m_doc.codePage = 437;
    } else if (w == "pca") {
      m_doc.codePage = 850;
    } else if (w == "mac") {
      m_doc.codePage = 10000;
    } else {
      return false;
    }
    return true;
  }

  // Line breaks, tabs, named characters and \u.
  void specialCharacter(std::string_view w, int param) {
    struct Named {
      std::string_view word;
      char32_t cp;
    };
    static constexpr Named kNamed[] = {
        {"line", 0x2028},   {"tab", U'\t'},        {"cell", U'\t'},       {"nestcell", U'\t'},
        {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", U' '},
        {"enspace", U' '},  {"qmspace", U' '}};
    // Words not matched here and in the earlier checks are ignored.
    if (w == "u") {
      unicode(param);
    } else if (w == "uc") {
      m_cur.uc = std::clamp(param, 0, 16);
    } else {
      for (const Named& n : kNamed)
        if (n.word == w) {
          emit(n.cp);
          return;
        }
    }
  }

  // \uN: a signed 16-bit value; a pair of surrogates makes one character.
  void unicode(int param) {
    int v = param;
    if (v < 0) v += 65536;
    if (v < 0 || v > 0xFFFF) v = 0xFFFD;
    const auto unit = char32_t(v);
    const int skip = m_cur.uc;
    // A high surrogate waits for its low half; a second high one first turns the waiting one into
    // U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      flushSurrogate();
      m_highSurrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (m_highSurrogate) {
        const char32_t cp = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
        m_highSurrogate = 0;
        put(cp);
      } else {
        // A low surrogate with no high one before it is unreadable and becomes U+FFFD.
        put(0xFFFD);
      }
    } else {
      flushSurrogate();
      if (unit != 0) put(unit);
    }
    m_skip = skip;
  }

  void finish() {
    auto& ps = m_doc.paragraphs;
    // The last paragraph mark closes the last paragraph; it opens no empty one.
    if (m_endedWithPar && ps.size() > 1 && ps.back().runs.empty()) ps.pop_back();
  }

  // The whole input; the Document's strings are copied out of it, not pointed into it.
  std::string_view m_b;
  std::size_t m_i = 0;
  const Limits m_limits;
  // Counts compared with m_limits in appendText.
  std::size_t m_runs = 0;
  std::size_t m_characters = 0;
  bool m_full = false;  // a limit is reached: the rest is not read
  Document m_doc;
  // One saved state per open group, never more than kMaxDepth.
  std::vector<State> m_stack;
  State m_cur;
  // Groups opened past the depth limit and not yet closed.
  std::size_t m_overflow = 0;
  // States of deep groups that started a destination, innermost last, keyed by their m_overflow
  // value.
  std::vector<DeepState> m_deep;
  int m_skip = 0;
  bool m_ignorable = false;
  // True from a \f in the font table until its ';'; only then does text go into that font's name.
  bool m_fontOpen = false;
  // True once the colour being built has a component.
  bool m_colorOpen = false;
  // True when the last thing read was a paragraph mark, so finish may drop the empty paragraph
  // that mark opened.
  bool m_endedWithPar = false;
  // 0 when no high surrogate is waiting.
  char32_t m_highSurrogate = 0;
  // The first font-table entry of each number, as Document::font finds it.
  std::unordered_map<int, std::size_t> m_firstFont;
  // Key of the cached m_lastTable, compared in decode.
  int m_lastPage = 1252;
  const std::array<char16_t, 128>* m_lastTable = nullptr;
  // The colour table entry being built, until ';' or the group end stores it.
  Color m_color;
  // Every field in order of appearance; State::field indexes into it.
  std::vector<Field> m_fields;
};

// Each CR, LF or CR LF ends a paragraph. Example: "a\r\nb" gives two paragraphs, and a final line
// break leaves an empty last paragraph, since nothing trims it here.
Document parsePlain(std::string_view b, const Limits& limits) {
  Document doc;
  doc.isRtf = false;
  doc.paragraphs.emplace_back();
  std::size_t runs = 0;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
      doc.paragraphs.emplace_back();
      continue;
    }
    // Control bytes other than tab are dropped, as in Reader::byte.
    if (c < 0x20 && c != '\t') continue;
    auto& p = doc.paragraphs.back().runs;
    // Each paragraph holds at most one run, so the run limit is checked only when a paragraph gets
    // its first character. Either limit ends the whole scan.
    if ((p.empty() && runs == limits.runs) || characters == limits.characters) break;
    if (p.empty()) {
      p.emplace_back();
      ++runs;
    }
    ++characters;
    // Every byte is read as 1252, whatever the text's real encoding.
    appendUtf8(p.back().text, fromCp1252(c));
  }
  return doc;
}

}  // namespace

// Linear search that returns the first entry with that number, or nullptr.
const Font* Document::font(int number) const {
  for (const Font& f : fonts)
    if (f.number == number) return &f;
  return nullptr;
}

int charsetCodePage(int charset) {
  struct Pair {
    int charset, codePage;
  };
  // Some pages mapped here have no table in kCodePages, and their high bytes then decode through
  // fromCp1252.
  static constexpr Pair kPairs[] = {{0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361},
                                    {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
                                    {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                                    {238, 1250}, {255, 437}};
  for (const Pair& p : kPairs)
    if (p.charset == charset) return p.codePage;
  return 0;  // the default charset (1), the symbol charset (2) and others: the document's
}

char32_t fromCodePage(int codePage, unsigned char byte) {
  if (byte < 0x80) return byte;
  // Same lookup as Reader::decode, without its cache.
  if (const auto* t = codePageTable(codePage)) return (*t)[byte - 0x80];
  return fromCp1252(byte);
}

char32_t fromCp1252(unsigned char byte) {
  // Only 0x80..0x9F differ; bytes 0xA0..0xFF map to the code point of the same value.
  if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
  return byte;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF cannot be encoded and become U+FFFD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Reads a field instruction of the form HYPERLINK [switches] target. Returns "" when the
// instruction is not a hyperlink or has no target, and prefixes "#" when \l names a place in the
// document.
std::string hyperlinkTarget(std::string_view ins) {
  auto skipBlanks = [&](std::size_t& i) {
    while (i < ins.size() && (ins[i] == ' ' || ins[i] == '\t' || ins[i] == '\r' || ins[i] == '\n'))
      ++i;
  };
  std::size_t i = 0;
  skipBlanks(i);
  constexpr std::string_view kWord = "HYPERLINK";
  // Too short to hold the keyword; this also covers input made only of blanks.
  if (ins.size() - i < kWord.size()) return {};
  for (std::size_t k = 0; k < kWord.size(); ++k)
    if ((ins[i + k] & ~0x20) != kWord[k]) return {};
  i += kWord.size();
  bool local = false;
  std::string target;
  while (i < ins.size()) {
    skipBlanks(i);
    if (i >= ins.size()) break;
    if (ins[i] == '\\') {  // a switch: \l names a place in the document
      if (i + 1 < ins.size() && (ins[i + 1] == 'l' || ins[i + 1] == 'L')) local = true;
      // Skips the backslash, the switch letter and any further letters up to a blank or quote.
      i += 2;
      while (i < ins.size() && ins[i] != ' ' && ins[i] != '"') ++i;
      continue;
    }
    std::string arg;
    // A quoted argument runs to the next quote; the closing quote, if any, is stepped over.
    if (ins[i] == '"') {
      ++i;
      while (i < ins.size() && ins[i] != '"') arg += ins[i++];
      ++i;
    } else {
      while (i < ins.size() && ins[i] != ' ' && ins[i] != '\t') arg += ins[i++];
    }
    // The first argument is the target. Without \l, reading stops there. Example: HYPERLINK \l
    // "intro" gives "#intro".
    if (target.empty() && !arg.empty()) {
      target = arg;
      if (!local) break;
    } else if (local && !arg.empty()) {
      target = arg;
      break;
    }
  }
  if (target.empty()) return {};
  return local ? "#" + target : target;
}

Document parse(std::string_view bytes, const Limits& limits) {
  // Input without the RTF header is read as plain text, so a non-RTF file still opens.
  if (!startsWithRtfHeader(bytes)) return parsePlain(bytes, limits);
  return Reader(bytes, limits).run();
}

// Joins paragraphs with '\n' and adds no trailing one. Run formatting is dropped, and \line
// characters stay as U+2028.
std::string plainText(const Document& doc) {
  std::string out;
  for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
    if (p) out += '\n';
    for (const Run& r : doc.paragraphs[p].runs) out += r.text;
  }
  return out;
}

}  // namespace kovrin::rtf
