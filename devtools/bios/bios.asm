; The guest BIOS of vexaline's emulated PC: decode tables for the core, a few
; interrupt handlers, and a small demo that keeps the text screen alive.
; Loaded at F000:0100; the host runs the video hook on INT 10h, hands keys over
; through 0040:00A5/00A6 and INT 7, and ticks INT 8.
        cpu 8086
        bits 16
        org 0x100

        jmp near start
%include "bios_tables.inc"

%macro hostcall 1
        db 0x0F, %1
%endmacro

; Low memory, addressed with DS = 0.
KB_HEAD     equ 0x41A           ; ring read offset, 0..30
KB_TAIL     equ 0x41C           ; ring write offset, 0..30
KB_RING     equ 0x41E           ; 16 words: character low, scan code high
TICKS       equ 0x46C           ; 32-bit tick count
KEY_FLAG    equ 0x4A5           ; 1: KEY_BYTE is a scan code
KEY_BYTE    equ 0x4A6
LAST_TICK   equ 0x4B0           ; tick count the screen last showed
TIME_BUF    equ 0x4C0           ; nine dwords from host call 01

VIDEO_SEG   equ 0xB800
STACK_SEG   equ 0x9000
PAGE_ATTR   equ 0x17            ; grey on blue
VALUE_ATTR  equ 0x1F            ; white on blue
BANNER_ATTR equ 0x9E            ; yellow on blue with the blink bit, which nothing shows
FAULT_ATTR  equ 0x4F

%define CELL(r, c) ((r) * 80 + (c)) * 2
PROMPT_ROW  equ 10
BAR_ROW     equ 20

start:
        cli
        mov ax, STACK_SEG
        mov ss, ax
        mov sp, 0xFFFE
        xor ax, ax
        mov ds, ax
        mov es, ax
        cld
        ; every vector to the IRET, then our handlers
        xor di, di
        mov cx, 256
.vectors:
        mov ax, iret_stub
        stosw
        mov ax, cs
        stosw
        loop .vectors
        mov word [0x00 * 4], int0_handler
        mov word [0x07 * 4], int7_handler
        mov word [0x08 * 4], int8_handler
        mov word [0x16 * 4], int16_handler
        xor ax, ax
        mov [KB_HEAD], ax
        mov [KB_TAIL], ax
        mov [TICKS], ax
        mov [TICKS + 2], ax
        dec ax
        mov [LAST_TICK], ax

        ; the page: spaces on the page attribute
        mov ax, VIDEO_SEG
        mov es, ax
        xor di, di
        mov ax, (PAGE_ATTR << 8) | 0x20
        mov cx, 80 * 25
        rep stosw

        mov di, CELL(1, 34)
        mov si, msg_banner
        mov ah, BANNER_ATTR
        call print_cs
        mov di, CELL(3, 30)
        mov si, msg_time
        mov ah, PAGE_ATTR
        call print_cs
        mov di, CELL(4, 30)
        mov si, msg_ticks
        call print_cs
        mov di, CELL(PROMPT_ROW - 1, 0)
        mov si, msg_type
        call print_cs
        mov di, CELL(PROMPT_ROW, 0)
        mov si, msg_prompt
        call print_cs

        ; the teletype's cursor behind the prompt
        mov ah, 0x02
        xor bh, bh
        mov dx, (PROMPT_ROW << 8) | 2
        int 0x10

        mov si, msg_ok
.ok:    cs lodsb
        or al, al
        jz .ok_done
        hostcall 0x00
        jmp .ok
.ok_done:
        sti

main_loop:
        mov ax, [TICKS]
        cmp ax, [LAST_TICK]
        je .keys
        mov [LAST_TICK], ax
        call show_time
        call show_ticks
        call show_bar
.keys:
        mov ah, 0x01
        int 0x16
        jz main_loop
        mov ah, 0x00
        int 0x16
        or al, al
        jz main_loop            ; keys without a character are not echoed
        mov ah, 0x0E
        int 0x10
        cmp al, 0x0D
        jne main_loop
        mov al, 0x0A
        int 0x10
        jmp main_loop

; Prints the zero-terminated string CS:SI at ES:DI in attribute AH.
print_cs:
        cs lodsb
        or al, al
        jz .done
        stosw
        jmp print_cs
.done:  ret

; Two decimal digits of AL at ES:DI.
two_digits:
        aam
        add ax, 0x3030
        mov bl, al
        mov al, ah
        mov ah, VALUE_ATTR
        stosw
        mov al, bl
        stosw
        ret

show_time:
        xor ax, ax
        mov es, ax
        mov bx, TIME_BUF
        hostcall 0x01
        mov ax, VIDEO_SEG
        mov es, ax
        mov di, CELL(3, 37)
        mov al, [TIME_BUF + 8]  ; hours
        call two_digits
        mov ax, (VALUE_ATTR << 8) | ':'
        stosw
        mov al, [TIME_BUF + 4]  ; minutes
        call two_digits
        mov ax, (VALUE_ATTR << 8) | ':'
        stosw
        mov al, [TIME_BUF]      ; seconds
        call two_digits
        ret

show_ticks:
        mov ax, VIDEO_SEG
        mov es, ax
        mov ax, [TICKS]
        mov di, CELL(4, 41)
        mov bx, 10
        mov cx, 5
.digit: xor dx, dx
        div bx
        add dl, '0'
        mov dh, VALUE_ATTR
        mov [es:di], dx
        sub di, 2
        loop .digit
        ret

; A bar of full blocks whose colours move on by one every tick.
show_bar:
        mov ax, VIDEO_SEG
        mov es, ax
        mov di, CELL(BAR_ROW, 0)
        mov cx, 80
        mov bl, [TICKS]
.cell:  mov ah, bl
        and ah, 0x0F
        or ah, 0x10
        mov al, 0xDB
        stosw
        inc bl
        loop .cell
        ret

iret_stub:
        iret

; Divide error: the divide would repeat on return, so the fault is shown on
; the last row and the main loop starts again on a fresh stack.
int0_handler:
        mov ax, VIDEO_SEG
        mov es, ax
        mov di, CELL(24, 66)
        mov si, msg_fault
        mov ah, FAULT_ATTR
        call print_cs
        mov ax, STACK_SEG
        mov ss, ax
        mov sp, 0xFFFE
        xor ax, ax
        mov ds, ax
        cld
        sti
        jmp main_loop

; Key hand-over: the host left one key at 0040:00A5/00A6.
int7_handler:
        push ax
        push bx
        push ds
        xor ax, ax
        mov ds, ax
        mov al, [KEY_BYTE]
        cmp byte [KEY_FLAG], 0
        je .put
        mov ah, al
        xor al, al
.put:   mov bx, [KB_TAIL]
        and bx, 30
        mov [bx + KB_RING], ax
        add bx, 2
        and bx, 30
        cmp bx, [KB_HEAD]
        je .full                ; full ring: the key is dropped
        mov [KB_TAIL], bx
.full:  pop ds
        pop bx
        pop ax
        iret

int8_handler:
        push ax
        push ds
        xor ax, ax
        mov ds, ax
        add word [TICKS], 1
        adc word [TICKS + 2], 0
        pop ds
        pop ax
        iret

; AH 0: wait for a key and take it; AH 1: ZF clear and the key in AX when one
; waits, ZF set when none. AX = character low, scan code high.
int16_handler:
        sti
        push bx
        push ds
        xor bx, bx
        mov ds, bx
        cmp ah, 0x00
        je .wait
        cmp ah, 0x01
        je .peek
        pop ds
        pop bx
        iret
.wait:  mov bx, [KB_HEAD]
        and bx, 30
        cmp bx, [KB_TAIL]
        je .wait
        mov ax, [bx + KB_RING]
        add bx, 2
        and bx, 30
        mov [KB_HEAD], bx
        pop ds
        pop bx
        iret
.peek:  mov bx, [KB_HEAD]
        and bx, 30
        cmp bx, [KB_TAIL]
        je .none
        mov ax, [bx + KB_RING]
.none:  pop ds
        pop bx
        retf 2                  ; the flags of the compare go back to the caller

msg_banner: db "VEXALINE PC", 0
msg_time:   db "TIME", 0
msg_ticks:  db "TICKS", 0
msg_type:   db "TYPE SOMETHING:", 0
msg_prompt: db "> ", 0
msg_fault:  db "DIVIDE ERROR", 0
msg_ok:     db "OK", 10, 0
