#!/usr/bin/env python3
"""Writes SIZE megabytes of realistic plaintext lines (code page 1251) to PATH.

Lines of 20 to 150 bytes of Russian and Latin words, spaces, punctuation, digits and some tabs,
with CR LF line ends; the same seed always gives the same file.
"""
import random
import sys

RUSSIAN = ("и в не на я быть он с что а по это она этот к но они мы как из у который то за свой "
           "весь год от так о для ты же все тот мочь вы человек такой его сказать только или ещё "
           "бы себя один как уже до время если сам когда другой вот говорить наш мой знать стать "
           "при чтобы дело жизнь кто первый очень два день её новый рука даже во со раз где там "
           "под можно ну какой после их работа без самый потом надо хотеть ли слово идти большой "
           "должен место иметь ничто Москва Россия Ёлка ёж объём №").split()
LATIN = ("the of and to in is that for it as with was on be by this are from or have an they "
         "which file line text Linux Windows data version 2026 OK").split()
PUNCT = [",", ".", "!", "?", ";", ":", " -", "(", ")", "\"", "'"]


def line(rng):
    target = rng.randint(20, 150)
    out = b""
    if rng.random() < 0.15:
        out += b"\t"
    while True:
        word = rng.choice(RUSSIAN) if rng.random() < 0.75 else rng.choice(LATIN)
        piece = word.encode("cp1251")
        if rng.random() < 0.12:
            piece += rng.choice(PUNCT).encode()
        if rng.random() < 0.03:
            piece += b"\t"
        candidate = out + (b" " if out and not out.endswith(b"\t") else b"") + piece
        if len(candidate) > target:
            return (out if len(out) >= 20 else candidate[:target]).rstrip(b" ")
        out = candidate


def main():
    path, size_mb = sys.argv[1], float(sys.argv[2])
    rng = random.Random(1251)
    limit = int(size_mb * 1_000_000)
    written = 0
    with open(path, "wb") as f:
        chunk = []
        while written < limit:
            data = line(rng) + b"\r\n"
            chunk.append(data)
            written += len(data)
            if len(chunk) >= 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


if __name__ == "__main__":
    main()
