// The standard identifiers of Turbo Pascal 5.5's System unit: the types,
// constants, variables, procedures and functions every program knows without
// a uses clause. Beside the reserved words (reserved.h), but indexed like
// any identifier; --no-standard leaves them out of the cross-reference.
//
// Taken from the System unit's interface as the language's reference guides
// of versions 5.0 and 5.5 describe it: what later versions added (HeapEnd,
// FreeList, Break, Continue, Include, Exclude, High, Low, Assigned, PChar,
// the Seg and selector variables) is not here. "String" is a reserved word
// and stays one; it stands here too, as the System unit's type name.
#pragma once

#include <array>
#include <string_view>

namespace Qrf {

// clang-format off
inline constexpr std::array<std::string_view, 155> StandardIdentifiers = {
    // Types.
    "Boolean", "Byte", "Char", "Comp", "Double", "Extended", "Integer", "LongInt", "Pointer",
    "Real", "ShortInt", "Single", "String", "Text", "Word",
    // Constants.
    "False", "MaxInt", "MaxLongInt", "True",
    // Variables.
    "ErrorAddr", "ExitCode", "ExitProc", "FileMode", "FreeMin", "FreePtr", "HeapError",
    "HeapOrg", "HeapPtr", "InOutRes", "Input", "Output", "OvrCodeList", "OvrDebugPtr",
    "OvrDosHandle", "OvrEmsHandle", "OvrHeapEnd", "OvrHeapOrg", "OvrHeapPtr", "OvrHeapSize",
    "OvrLoadList", "PrefixSeg", "RandSeed", "SaveInt00", "SaveInt02", "SaveInt1B", "SaveInt23",
    "SaveInt24", "SaveInt34", "SaveInt35", "SaveInt36", "SaveInt37", "SaveInt38", "SaveInt39",
    "SaveInt3A", "SaveInt3B", "SaveInt3C", "SaveInt3D", "SaveInt3E", "SaveInt3F", "SaveInt75",
    "StackLimit", "Test8087",
    // The predeclared arrays of memory and ports.
    "Mem", "MemL", "MemW", "Port", "PortW",
    // Procedures and functions.
    "Abs", "Addr", "Append", "ArcTan", "Assign", "BlockRead", "BlockWrite", "ChDir", "Chr",
    "Close", "Concat", "Copy", "Cos", "CSeg", "Dec", "Delete", "Dispose", "DSeg", "Eof", "Eoln",
    "Erase", "Exit", "Exp", "Fail", "FilePos", "FileSize", "FillChar", "Flush", "Frac",
    "FreeMem", "GetDir", "GetMem", "Halt", "Hi", "Inc", "Insert", "Int", "IOResult", "Length",
    "Ln", "Lo", "Mark", "MaxAvail", "MemAvail", "MkDir", "Move", "New", "Odd", "Ofs", "Ord",
    "ParamCount", "ParamStr", "Pi", "Pos", "Pred", "Ptr", "Random", "Randomize", "Read",
    "ReadLn", "Release", "Rename", "Reset", "Rewrite", "RmDir", "Round", "RunError", "Seek",
    "SeekEof", "SeekEoln", "Seg", "SetTextBuf", "Sin", "SizeOf", "SPtr", "Sqr", "Sqrt", "SSeg",
    "Str", "Succ", "Swap", "Trunc", "Truncate", "TypeOf", "UpCase", "Val", "Write", "WriteLn",
};
// clang-format on

}  // namespace Qrf
