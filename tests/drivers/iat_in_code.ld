/* A driver's layout with the import address table (.idata$5) inside the code section, as linkers that merge
   the import table into the code produce it; the rest of the import table keeps a section of its own. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text) *(SORT(.text$*)) *(.text.*)
    . = ALIGN(8);
    __IAT_start__ = .;
    SORT(*)(.idata$5)
    __IAT_end__ = .;
  }
  .idata BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0); /* the end of the import list */
    . = ALIGN(8);
    KEEP (SORT(*)(.idata$4))
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  .rdata BLOCK(__section_alignment__) : { *(.rdata) *(SORT(.rdata$*)) *(.rdata_runtime_pseudo_reloc) }
  .pdata BLOCK(__section_alignment__) : { KEEP (*(.pdata*)) }
  .xdata BLOCK(__section_alignment__) : { KEEP (*(.xdata*)) }
  .edata BLOCK(__section_alignment__) : { *(.edata) }
  .data BLOCK(__section_alignment__) : { *(.data) *(.data2) *(SORT(.data$*)) }
  .bss BLOCK(__section_alignment__) : { *(.bss) *(COMMON) }
  .reloc BLOCK(__section_alignment__) : { *(.reloc) }
  /DISCARD/ : { *(.debug$S) *(.debug$T) *(.debug$F) *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*) *(.comment) }
}
