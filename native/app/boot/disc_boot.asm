; The boot program of every disc: an El Torito no-emulation image of one 2048-byte sector.
; It names the system and the disc (its volume label, read from the primary volume
; descriptor, so one image serves every disc), waits for a key and starts the first hard
; disk's boot sector. Text goes to the screen and to the debug console port 0xE9.
bits 16
org 0x0600                      ; where it runs once it has moved out of the hard disk's way

LOAD        equ 0x7C00          ; where the BIOS puts it, and where a boot sector goes
PVD_BUFFER  equ 0x1000
LABEL_AT    equ PVD_BUFFER + 40

start:
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, LOAD
    sti
    cld
    mov si, LOAD
    mov di, 0x0600
    mov cx, 1024
    rep movsw
    jmp 0:moved

moved:
    mov [boot_drive], dl
    mov si, title
    call print

    ; Sector 16, the primary volume descriptor, through the extended read.
    mov si, packet
    mov dl, [boot_drive]
    mov ah, 0x42
    int 0x13
    jc .no_label
    cmp byte [PVD_BUFFER], 1
    jne .no_label
    cmp dword [PVD_BUFFER + 1], 'CD00'
    jne .no_label

    mov si, label_text
    call print
    ; The label is 32 characters padded with blanks.
    mov bx, 32
.trim:
    cmp byte [LABEL_AT + bx - 1], ' '
    jne .trimmed
    dec bx
    jnz .trim
.trimmed:
    mov byte [LABEL_AT + bx], 0
    mov si, LABEL_AT
    call print
    mov si, newline
    call print

    ; "Rescue disk" is the rescue disc; every other label is a backup disc.
    mov si, LABEL_AT
    mov di, rescue_label
    mov cx, rescue_label_end - rescue_label
    repe cmpsb
    mov si, backup_line
    jne .kind
    mov si, rescue_line
.kind:
    call print
    jmp .ask

.no_label:
    mov si, unreadable
    call print

.ask:
    mov si, press_key
    call print
    xor ah, ah
    int 0x16

    ; The first hard disk's boot sector, started as the BIOS would.
    mov cx, 3
.retry:
    push cx
    mov ax, 0x0201
    mov bx, LOAD
    mov cx, 0x0001
    xor dh, dh
    mov dl, 0x80
    int 0x13
    pop cx
    jnc .loaded
    xor ah, ah
    mov dl, 0x80
    int 0x13
    loop .retry
    jmp .no_disk
.loaded:
    cmp word [LOAD + 510], 0xAA55
    jne .no_disk
    mov si, starting
    call print
    mov dl, 0x80
    jmp 0:LOAD

.no_disk:
    mov si, no_disk
    call print
.halt:
    hlt
    jmp .halt

; Prints the zero-terminated text at si on the screen and the debug console.
print:
    lodsb
    test al, al
    jz .done
    out 0xE9, al
    mov ah, 0x0E
    mov bx, 0x0007
    int 0x10
    jmp print
.done:
    ret

boot_drive  db 0
packet:
    db 16, 0
    dw 1                        ; one 2048-byte sector
    dw PVD_BUFFER, 0            ; offset, segment
    dq 16                       ; the primary volume descriptor

title       db 'ZELMORAN System Backup', 13, 10, 0
label_text  db 'Disc: ', 0
newline     db 13, 10, 0
rescue_label db 'Rescue disk', 0
rescue_label_end:
backup_line db 'This disc holds backup volume files.', 13, 10, 0
rescue_line db 'This is the rescue disc.', 13, 10, 0
unreadable  db 'The disc label cannot be read.', 13, 10, 0
press_key   db 'Press any key to boot from the hard disk', 13, 10, 0
starting    db 'Starting the hard disk...', 13, 10, 0
no_disk     db 'No bootable hard disk.', 13, 10, 0

    times 2048 - ($ - $$) db 0
