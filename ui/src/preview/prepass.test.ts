import { codeRegions } from "./codeRegions";
import { rewriteBody, rewriteVaultLinks } from "./prepass";

describe("rewriteVaultLinks", () => {
  test.each([
    // Embeds: the inner text is taken whole, "|" and all.
    ["![[photo.png]]", "![photo.png](vault-image:photo.png)"],
    ["![[diagram.png|300]]", "![diagram.png|300](vault-image:diagram.png%7C300)"],
    ["![[Meeting notes]]", "![Meeting notes](vault-image:Meeting%20notes)"],
    ["![[Fotos/Tür ü.png]]", "![Fotos/Tür ü.png](vault-image:Fotos%2FT%C3%BCr%20%C3%BC.png)"],
    ["![[]]", "![[]]"],
    // Relative images: the title in double quotes is dropped.
    ['![City](maps/city.png "The city")', "![City](vault-image:maps%2Fcity.png)"],
    ["![](a.png)", "![](vault-image:a.png)"],
    ["![a](../up.png)", "![a](vault-image:..%2Fup.png)"],
    ["![x](https://example.com/a.png)", "![x](https://example.com/a.png)"],
    ["![x](http://example.com/a.png)", "![x](http://example.com/a.png)"],
    ["![x](data:image/png;base64,AAAA)", "![x](data:image/png;base64,AAAA)"],
    ["![x](vault-image:a.png)", "![x](vault-image:a.png)"],
    // The scheme rule is lower case exactly as written.
    ["![x](HTTPS://example.com/a.png)", "![x](vault-image:HTTPS%3A%2F%2Fexample.com%2Fa.png)"],
    ["![x](Data:image/png;base64,AAAA)", "![x](vault-image:Data%3Aimage%2Fpng%3Bbase64%2CAAAA)"],
    // Forms the pattern does not take are left for the filter.
    ["![x](a.png 'T')", "![x](a.png 'T')"],
    ["![x](a.png (T))", "![x](a.png (T))"],
    ["![x](<my file.png>)", "![x](<my file.png>)"],
    ["![x][ref]\n\n[ref]: a.png", "![x][ref]\n\n[ref]: a.png"],
    // Wiki links, with and without a label.
    ["[[Plans]]", "[Plans](wikilink:Plans)"],
    ["[[Plans|next steps]]", "[next steps](wikilink:Plans)"],
    ["[[plans.MD]]", "[plans.MD](wikilink:plans.MD)"],
    ["[[Plans#Goals]]", "[Plans#Goals](wikilink:Plans%23Goals)"],
    ["[[Projects/Plans]]", "[Projects/Plans](wikilink:Projects%2FPlans)"],
    ["[[a|b|c]]", "[b|c](wikilink:a)"],
    ["[[|x]]", "[[|x]]"],
    // "!" before the brackets makes an embed, never a link.
    ["![[x]] and [[y]]", "![x](vault-image:x) and [y](wikilink:y)"],
    ["a![[x]]", "a![x](vault-image:x)"],
    ["!![[x]]", "!![x](vault-image:x)"],
    ["! [[x]]", "! [x](wikilink:x)"],
  ])("%j becomes %j", (body, rendered) => {
    expect(rewriteVaultLinks(body)).toBe(rendered);
  });

  // Code shows what was written: the pre-pass leaves code spans and fenced blocks alone.
  test.each([
    ["`[[Plans]]` and [[Plans]]", "`[[Plans]]` and [Plans](wikilink:Plans)"],
    ["`![[a.png]]` `![a](b.png)`", "`![[a.png]]` `![a](b.png)`"],
    ["``a ` [[x]]``", "``a ` [[x]]``"],
    ["`a\n[[x]]`", "`a\n[[x]]`"],
    ["```\n[[Plans]]\n![[a.png]]\n![a](b.png)\n```\n[[b]]", "```\n[[Plans]]\n![[a.png]]\n![a](b.png)\n```\n[b](wikilink:b)"],
    ["~~~md\n[[a]]\n~~~", "~~~md\n[[a]]\n~~~"],
    ["````\n```\n[[a]]\n````\n[[b]]", "````\n```\n[[a]]\n````\n[b](wikilink:b)"],
    ["- ```\n  [[a]]\n  ```\n- [[b]]", "- ```\n  [[a]]\n  ```\n- [b](wikilink:b)"],
    ["> ```\n> [[a]]\n> ```", "> ```\n> [[a]]\n> ```"],
    ["```\n[[a]]", "```\n[[a]]"],
    // Code inside a link's label stays code inside the link.
    ["[[a|see `x`]]", "[see `x`](wikilink:a)"],
    // A code span that a match would cut keeps the text as written.
    ["[[a `b]]` c", "[[a `b]]` c"],
    // Backticks that open no span do not protect anything.
    ["`[[a]]", "`[a](wikilink:a)"],
    ["\\`[[a]]`", "\\`[a](wikilink:a)`"],
    ["`a\n\n[[x]] `", "`a\n\n[x](wikilink:x) `"],
    ["- `a\n- [[x]] `", "- `a\n- [x](wikilink:x) `"],
    ["# `a\n[[x]] `", "# `a\n[x](wikilink:x) `"],
    ["```a`b\n[[x]]", "```a`b\n[x](wikilink:x)"],
  ])("%j stays %j", (body, rendered) => {
    expect(rewriteVaultLinks(body)).toBe(rendered);
  });
});

describe("code regions", () => {
  test.each([
    ["a `b` c", [[2, 5]]],
    ["`` a`b ``", [[0, 9]]],
    ["`a` `b`", [[0, 3], [4, 7]]],
    ["```\nx\n```\ny", [[0, 9]]],
    ["x\n~~~\n~~~~\n", [[2, 10]]],
    ["no code", []],
  ])("%j", (text, regions) => {
    expect(codeRegions(text)).toEqual(regions);
  });
});

describe("offsets of the rendered text", () => {
  test.each([
    // [body, offset of a piece in the rendered text, its offset in the body]
    ["![[a.png]] - x", "- x", 11],
    ["[[Plans|next]]\n- [ ] t", "- [ ]", 15],
    ['![c](m/c.png "t")\n[[a]]\nz', "z", 24],
    ["[[a]]", "](wikilink", 0],
    ["plain", "ain", 2],
  ])("in %j, %j comes from %d", (body, piece, source) => {
    const rewritten = rewriteBody(body);
    expect(rewritten.sourceOffset(rewritten.text.indexOf(piece))).toBe(source);
  });
});
