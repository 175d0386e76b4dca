// Draws the brand mark (a flat blue-violet quill on a transparent ground) as
// public/larkpen-icon.png. Run by hand when the mark changes; the PNG is committed.
import { writeFileSync } from "node:fs";
import { encodePng } from "../../icons/png.mjs";

const SIZE = 1254;
const COLOR = [0x4f, 0x53, 0xf9];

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

const pixels = Buffer.alloc(SIZE * SIZE * 4);
for (let row = 0; row < SIZE; row++) {
  for (let col = 0; col < SIZE; col++) {
    const a = coverage((col + 0.5) / SIZE, (row + 0.5) / SIZE);
    const o = (row * SIZE + col) * 4;
    if (a > 0) {
      pixels[o] = COLOR[0];
      pixels[o + 1] = COLOR[1];
      pixels[o + 2] = COLOR[2];
      pixels[o + 3] = Math.round(a * 255);
    }
  }
}

const png = encodePng(SIZE, pixels);
writeFileSync(new URL("../public/larkpen-icon.png", import.meta.url), png);
console.log(`wrote ${png.length} bytes`);
