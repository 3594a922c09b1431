; A hard disk's boot sector for the virtual-PC tests: prints its marker and halts.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov si, msg
    cld
.next:
    lodsb
    test al, al
    jz .halt
    out 0xE9, al
    mov ah, 0x0E
    mov bx, 7
    int 0x10
    jmp .next
.halt:
    cli
    hlt
    jmp .halt
msg db 'HARD DISK BOOT SECTOR RUNS', 13, 10, 0
    times 510 - ($ - $$) db 0
    dw 0xAA55
