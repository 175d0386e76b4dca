"""Makes a vault shaped like a writer's: folders by kind (a journal by year
and month, projects with drafts and research, a flat box of short
cross-linked notes, reading notes, an archive), notes of the sizes writers'
notes have (most of a few kilobytes, some long, a few of 64 KB, 1 MB and
4 MB), holding what they hold (prose in English and Chinese, headings, lists
with code in them, task lists, tables, footnotes, reference links, inline
hashtags), front matter with tags on some, and a few attachments. The same
count always makes the same vault.

    writers_vault.py FOLDER COUNT WORD HITS

WORD goes into HITS notes, in varying letter case, somewhere in their text.
"""

import os
import random
import sys

WORDS = (
    "the morning light fell across the desk and she wrote another line about the river "
    "garden window paper coffee letter chapter scene draft quiet harbour winter train "
    "station memory mother silence street island storm evening promise archive lamp "
    "because although however perhaps nothing everything somewhere tomorrow yesterday"
).split()
HAN = "笔记计划草稿章节人物故事城市河流夜晚早晨记忆窗户信件海港冬天火车站沉默承诺灯光"
TAGS = ["draft", "idea", "reading", "research", "todo", "character", "plot", "journal", "poem",
        "revision", "项目", "灵感", "人物/主角", "2024", "world-building"]


def sentence(rng):
    if rng.random() < 0.25:
        return "".join(rng.choice(HAN) for _ in range(rng.randint(8, 30))) + "。"
    words = [rng.choice(WORDS) for _ in range(rng.randint(6, 22))]
    words[0] = words[0].capitalize()
    return " ".join(words) + rng.choice(".....?!")


def paragraph(rng):
    text = " ".join(sentence(rng) for _ in range(rng.randint(2, 7)))
    if rng.random() < 0.15:
        text += f" #{rng.choice(TAGS)}"
    if rng.random() < 0.2:
        text += f"[^{rng.randint(1, 9)}]"
    return text


def block(rng):
    kind = rng.random()
    if kind < 0.62:
        return paragraph(rng)
    if kind < 0.70:
        return "#" * rng.randint(1, 3) + " " + sentence(rng).rstrip(".")
    if kind < 0.78:
        return "\n".join(f"- [{rng.choice(' x')}] {sentence(rng)}" for _ in range(rng.randint(2, 6)))
    if kind < 0.84:
        lines = [f"1. {sentence(rng)}", "", "   ```python", f"   def scene_{rng.randint(1, 99)}(text):",
                 "       return text.strip().split('\\n')", "   ```", f"2. {sentence(rng)}"]
        return "\n".join(lines)
    if kind < 0.90:
        rows = ["| scene | place | words |", "|---|---|---|"]
        rows += [f"| {rng.choice(WORDS)} | {rng.choice(WORDS)} | {rng.randint(100, 4000)} |"
                 for _ in range(rng.randint(2, 8))]
        return "\n".join(rows)
    if kind < 0.95:
        return f"[^{rng.randint(1, 9)}]: {sentence(rng)} See [{rng.choice(WORDS)}][ref{rng.randint(1, 30)}]."
    return f"[ref{rng.randint(1, 30)}]: https://example.org/{rng.choice(WORDS)}/{rng.randint(1, 999)}"


def front_matter(rng, i):
    tags = rng.sample(TAGS, rng.randint(1, 4))
    form = rng.random()
    if form < 0.4:
        value = "tags: [" + ", ".join(tags) + "]"
    elif form < 0.75:
        value = "tags:\n" + "\n".join(f"  - {tag}" for tag in tags)
    else:
        value = "tags: " + " ".join(tags)
    return f"---\ntitle: Note {i}\ncreated: 2023-{1 + i % 12:02d}-{1 + i % 28:02d}\n{value}\n---\n\n"


def note_size(rng, i, count):
    # A few notes of the sizes that cost most, whatever the vault's size.
    if i % max(count // 2, 1) == 7:
        return 4 << 20
    if i % max(count // 10, 1) == 5:
        return 1 << 20
    if i % 97 == 3:
        return 64 << 10
    roll = rng.random()
    if roll < 0.9:
        return int(rng.lognormvariate(7.2, 0.7))  # most around 1.3 KB, up to about 8 KB
    return rng.randint(4 << 10, 24 << 10)


def folder_of(rng, i, count):
    roll = rng.random()
    if roll < 0.35:
        year = 2016 + i % 9
        return os.path.join("Journal", str(year), f"{1 + (i // 9) % 12:02d}")
    if roll < 0.60:
        return "Zettelkasten"
    if roll < 0.80:
        project = f"Project {i % max(count // 400, 3):03d}"
        return os.path.join("Projects", project, rng.choice(["Drafts", "Research", "Notes", "Scenes"]))
    if roll < 0.92:
        return os.path.join("Reading", f"Author {i % max(count // 250, 4):03d}")
    return os.path.join("Archive", str(2010 + i % 6), f"Box {i % 40:02d}")


def make_vault(root, count, word, hits):
    rng = random.Random(count)
    blocks = [block(rng) for _ in range(4000)]
    hit_notes = set(rng.sample(range(count), hits))
    for i in range(count):
        folder = os.path.join(root, folder_of(rng, i, count))
        os.makedirs(folder, exist_ok=True)
        size = note_size(rng, i, count)
        parts = [front_matter(rng, i)] if rng.random() < 0.4 else []
        length = sum(map(len, parts))
        while length < size:
            piece = rng.choice(blocks)
            parts.append(piece)
            length += len(piece) + 2
        if i in hit_notes:
            at = rng.randint(len(parts) // 2, len(parts))
            spelled = rng.choice([word, word.upper(), word.capitalize()])
            parts.insert(at, f"A line that names {spelled} once.")
        with open(os.path.join(folder, f"Note {i:05d}.md"), "w", encoding="utf-8") as out:
            out.write("\n\n".join(parts) + "\n")
        if i % 37 == 0:
            with open(os.path.join(folder, f"figure-{i}.png"), "wb") as out:
                out.write(b"\x89PNG\r\n\x1a\n" + rng.randbytes(rng.randint(2000, 40000)))


if __name__ == "__main__":
    make_vault(sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
