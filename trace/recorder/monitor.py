"""memcheck's answers to the monitor commands the recorder sends it, read
from their text: where check_memory found the first byte not defined,
get_vbits's V bits, and the bytes of a raw read.  Nothing here needs
gdb."""
import re


def first_undefined(out, address, size):
    """The first of size bytes at address that check_memory's answer says
    is not defined (or not addressable); None when all are defined."""
    if re.match(r"Address 0x[0-9A-Fa-f]+ len [0-9]+ defined\b", out):
        return None
    # "Uninitialised value at 0x...", or "bad address 0x..."
    found = re.search(r"\n[^\n]*(?:at|address) 0x([0-9A-Fa-f]+)\n", out)
    first = int(found.group(1), 16) if found else address
    return first if address <= first < address + size else address


def vbits(out, size):
    """get_vbits's answer as two hex digits a byte, "__" for one not
    addressable; what follows its digits, a description of an address not
    addressable, left out."""
    digits = re.sub(r"[^0-9a-f_]", "", out.split("Address")[0])
    return [digits[i:i + 2] for i in range(0, 2 * size, 2)]


def packet_bytes(out):
    """The bytes of the answer to a memory read sent as a raw packet
    ("maint packet m..."), or None for an error ("E01") or an answer that
    is not all hex digits."""
    found = re.search(r'received: "([0-9a-f]*)"', out)
    if found is None or len(found.group(1)) % 2:
        return None
    return bytes.fromhex(found.group(1))
