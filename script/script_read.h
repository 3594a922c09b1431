// Script readers. They take the text span first and never examine a unit outside it.
// Positions are addresses of units inside the span (an element's position is its '<').
// Results are 1 on success, 0 on failure; outputs are meaningful only on success.
// Strings handed back point into the span's text, which must outlive them.
// An element that is cut short (its tag end or its end tag missing) counts as not found.
#pragma once

#include <cstdint>

#include "script/script_types.h"

// Tokenizer.
uint32_t ScrSpanContains(ScrSpan Span, const char16_t* Position);
uint32_t ScrFindFirstTag(ScrSpan Span, const char16_t** Tag);
uint32_t ScrFindTagClose(ScrSpan Span, const char16_t* Tag, const char16_t** Close);
uint32_t ScrGetNextTag(ScrSpan Span, const char16_t* Tag, const char16_t** Next);
uint32_t ScrParseTag(ScrSpan Span, const char16_t* Position, ScrTag* Tag);
uint32_t ScrGetFirstChild(ScrSpan Span, const char16_t* Element, const char16_t** Child);
uint32_t ScrFindEndTag(ScrSpan Span, const char16_t* Element, const char16_t** EndTag);
uint32_t ScrGetNextSibling(ScrSpan Span, const char16_t* Element, const char16_t** Sibling);
uint32_t ScrGetFirstAttribute(ScrSpan Span, const char16_t* Tag, const char16_t** Attribute);
uint32_t ScrGetNextAttribute(ScrSpan Span, const char16_t* Attribute, const char16_t** Next);
uint32_t ScrParseAttribute(ScrSpan Span, const char16_t* Position, ScrAttribute* Attribute);

// Opcode: *Value points at the value, *ValueBytes is its length in BYTES (halve it for
// BkScrOpcodeFromName, which takes units and needs no span).
uint32_t BkScrGetOpcode(ScrSpan Span, const char16_t** Value, uint32_t* ValueBytes);
BkScrOpcode BkScrOpcodeFromName(const char16_t* Value, uint32_t Count);

uint32_t BkScrGetParameters(ScrSpan Span, const char16_t** Parameters);

// Backup scripts.
uint32_t BkScrGetOptionsTag(ScrSpan Span, const char16_t* Parameters, const char16_t** Options);
uint32_t BkScrGetOptions(ScrSpan Span, const char16_t* Options, BkScrOptions* Out);
uint32_t BkScrGetStorage(ScrSpan Span, const char16_t* Parameters, const char16_t** Storage);
uint32_t BkScrGetFirstLogicalDrive(ScrSpan Span, const char16_t* Storage, const char16_t** Drive);
uint32_t BkScrGetNextLogicalDrive(ScrSpan Span, const char16_t* Drive, const char16_t** Next);
uint32_t BkScrParseLogicalDrive(ScrSpan Span, const char16_t* Drive, BkScrLogicalDrive* Out);
uint32_t BkScrGetFirstPhysDrive(ScrSpan Span, const char16_t* Storage, const char16_t** Drive);
uint32_t BkScrGetNextPhysDrive(ScrSpan Span, const char16_t* Drive, const char16_t** Next);
uint32_t BkScrParsePhysDrive(ScrSpan Span, const char16_t* Drive, BkScrPhysDrive* Out);

// File backups: *IsDirectory is 1 when the object found is a Directory element.
uint32_t BkScrGetRootDirectory(ScrSpan Span, const char16_t* Drive, const char16_t** Directory);
uint32_t BkScrGetFirstFSObject(ScrSpan Span, const char16_t* Directory, const char16_t** Object,
                               uint32_t* IsDirectory);
uint32_t BkScrGetNextFSObject(ScrSpan Span, const char16_t* Object, const char16_t** Next,
                              uint32_t* IsDirectory);
uint32_t BkScrParseFSObject(ScrSpan Span, const char16_t* Object, BkScrFSObject* Out);

// Restore scripts.
uint32_t RsScrGetHeader(ScrSpan Span, const char16_t* Parameters, const char16_t** Header);
uint32_t RsScrParseHeader(ScrSpan Span, const char16_t* Header, RsScrHeader* Out);
uint32_t RsScrGetFirstMapping(ScrSpan Span, const char16_t* Parameters, const char16_t** Mapping);
uint32_t RsScrGetNextMapping(ScrSpan Span, const char16_t* Mapping, const char16_t** Next);
uint32_t RsScrParseMapping(ScrSpan Span, const char16_t* Mapping, RsScrMapping* Out);
