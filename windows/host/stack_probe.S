/* stack_probe.S: calls a function through a plain argument block and measures the stack pointer
 * around the call, so that the host can see how many bytes of arguments the callee removed.
 *
 *   void kelvo_probe_call(struct ProbeCall* call);   (cdecl, 32-bit x86)
 *
 * The record (all fields 4 bytes, see kelvo_host.c):
 *    0 function       address to call
 *    4 words          argument block, words[0] is the first argument (pushed last)
 *    8 wordCount      number of 4-byte words in the block
 *   12 thisPointer    loaded into ECX before the call (the this pointer of a member function)
 *   16 returnsDouble  nonzero when the callee leaves a double in st(0)
 *   20 eax, 24 edx    the integer result registers after the call
 *   28 st0[2]         the double result, when returnsDouble is set
 *   36 bytesRemoved   4*wordCount + (ESP after the call - ESP before the first push)
 *
 * A callee-cleans (standard) call removes exactly its 4*wordCount bytes; a caller-cleans (cdecl)
 * function removes none. Whatever the callee does to ESP, the routine restores it from EBP.
 * The call is made with ESP = 4 (mod 16): Windows promises only 4-byte alignment, and a
 * library that needed more from its callers would fail here rather than in a host. */
    .text
    .globl _kelvo_probe_call
    .def _kelvo_probe_call; .scl 2; .type 32; .endef
_kelvo_probe_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ebx          /* the record; EBX survives the call */

    /* Place the block so that ESP at the call is 4 (mod 16). */
    movl 8(%ebx), %eax
    shll $2, %eax               /* 4*wordCount */
    movl %esp, %edx
    subl %eax, %edx
    andl $15, %edx
    subl %edx, %esp
    subl $12, %esp
    movl %esp, %edi             /* ESP before the first push; EDI survives the call */

    movl 4(%ebx), %esi          /* words */
    movl 8(%ebx), %ecx          /* wordCount */
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)         /* last argument first */
    jmp 1b
2:  movl 12(%ebx), %ecx         /* this pointer */
    call *(%ebx)
    movl %esp, %esi             /* ESP after the return, before anything else moves it */
    movl %eax, 20(%ebx)
    movl %edx, 24(%ebx)
    cmpl $0, 16(%ebx)
    je 3f
    fstpl 28(%ebx)              /* pop the double result off the x87 stack */
3:  subl %edi, %esi             /* ESP after - ESP before = bytesRemoved - 4*wordCount */
    movl 8(%ebx), %eax
    shll $2, %eax
    addl %esi, %eax
    movl %eax, 36(%ebx)

    leal -12(%ebp), %esp        /* back to the saved registers, whatever the callee left */
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
