// The product window under a comma-decimal locale, which its start-up takes
// from the environment as desktop programs do: the numbers of an AI request
// reach the model endpoint as the page wrote them, and the numbers of the
// reply reach the page unchanged.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { build, freshFolder, product, removeFolder, startDriver, withApp } from "../support/app.mjs";

const standinProgram = join(build, "tools", "cloud-standin", "cloud-standin");

let standin;
let origin;
let driver;
let locales;

before(async () => {
  standin = spawn(standinProgram, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const apiBase = await new Promise((resolve, reject) => {
    standin.once("exit", (code) => reject(new Error(`the stand-in ended with ${code}`)));
    createInterface({ input: standin.stdout }).on("line", (line) => {
      const found = /listening on (\S+)/.exec(line);
      if (found) resolve(found[1]);
    });
  });
  origin = new URL(apiBase).origin;
  // German writes 0,7: built from the system's locale sources, so none need be installed.
  locales = freshFolder("locales");
  execFileSync("localedef", ["-i", "de_DE", "-f", "UTF-8", join(locales, "de_DE.UTF-8")], { stdio: "ignore" });
  // The driver starts the program with its own environment.
  Object.assign(process.env, { LOCPATH: locales, LC_ALL: "de_DE.UTF-8", LARKPEN_CLOUD_API_BASE: apiBase });
  driver = await startDriver();
});

after(() => {
  driver?.stop();
  standin?.kill("SIGTERM");
  if (locales) removeFolder(locales);
});

const control = (method, path, body) =>
  fetch(`${origin}/__control/${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body && JSON.stringify(body),
  }).then((reply) => (method === "GET" ? reply.json() : reply.text()));

test("an AI request and its reply keep their decimal numbers under a comma-decimal locale", (t) =>
  withApp(
    driver.url,
    t,
    async (app) => {
      assert.deepEqual(await app.invoke("save_ai_api_key", { provider: "custom", apiKey: "sk-local" }), {
        ok: true,
        value: null,
      });
      await control("POST", "replies", {
        method: "POST",
        path: "/v1/responses",
        status: 200,
        body: '{"output":[],"usage":{"score":0.25,"cost":1.5e3}}',
      });
      const payload = { model: "m", input: "q", temperature: 0.7, top_p: 0.95 };
      const answer = await app.invoke("request_ai_response", {
        request: { provider: "custom", baseUrl: `${origin}/v1`, payload },
      });
      assert.deepEqual(answer, { ok: true, value: { output: [], usage: { cost: 1500, score: 0.25 } } });
      const sent = (await control("GET", "requests")).filter((r) => r.path === "/v1/responses");
      assert.equal(sent.length, 1);
      assert.equal(sent[0].body, '{"input":"q","model":"m","stream":false,"temperature":0.7,"top_p":0.95}');
    },
    { binary: product, dataHome: freshFolder("data") },
  ));
