// Draws the brand mark (a flat blue-violet quill on a transparent ground) as
// public/larkpen-icon.png. Run by hand when the mark changes; the PNG is committed.
import { deflateSync } from "node:zlib";
import { writeFileSync } from "node:fs";

const SIZE = 1254;
const COLOR = [0x4f, 0x53, 0xf9];

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// Coverage of the quill at (x, y) in units of the image (0..1): a leaf-shaped
// blade along the diagonal with a thin slit for the shaft.
function coverage(x, y) {
  const cx = x - 0.5;
  const cy = y - 0.5;
  // Rotate by 45 degrees so the blade runs from bottom left to top right.
  const u = (cx - cy) / Math.SQRT2;
  const v = (cx + cy) / Math.SQRT2;
  const half = 0.42;
  if (Math.abs(u) > half) return 0;
  const t = u / half;
  const width = 0.17 * Math.cos((t * Math.PI) / 2) ** 0.8 * (1 - 0.25 * t);
  const edge = width - Math.abs(v + 0.02 * t);
  const slit = Math.abs(v) - 0.012;
  const d = Math.min(edge, t > -0.55 && t < 0.8 ? slit : 1);
  const px = 1 / SIZE;
  return Math.max(0, Math.min(1, d / px + 0.5));
}

const raw = Buffer.alloc((SIZE * 4 + 1) * SIZE);
for (let row = 0; row < SIZE; row++) {
  const base = row * (SIZE * 4 + 1);
  raw[base] = 0;
  for (let col = 0; col < SIZE; col++) {
    const a = coverage((col + 0.5) / SIZE, (row + 0.5) / SIZE);
    const o = base + 1 + col * 4;
    if (a > 0) {
      raw[o] = COLOR[0];
      raw[o + 1] = COLOR[1];
      raw[o + 2] = COLOR[2];
      raw[o + 3] = Math.round(a * 255);
    }
  }
}

const header = Buffer.alloc(13);
header.writeUInt32BE(SIZE, 0);
header.writeUInt32BE(SIZE, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
header[10] = 0;
header[11] = 0;
header[12] = 0; // not interlaced

const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk("IHDR", header),
  chunk("IDAT", deflateSync(raw, { level: 9 })),
  chunk("IEND", Buffer.alloc(0)),
]);
writeFileSync(new URL("../public/larkpen-icon.png", import.meta.url), png);
console.log(`wrote ${png.length} bytes`);
