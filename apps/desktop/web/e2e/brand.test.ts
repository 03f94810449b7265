// The product's images under /brand/: the logo (501 by 128) and the mark
// (256 by 256), each in a light and a dark variant, RGBA PNGs; the mark is
// the page's icon.
import { expect, test } from "@playwright/test";

test("the brand images are served as RGBA PNGs of their sizes", async ({ request }) => {
  for (const [name, width, height] of [["logo", 501, 128], ["logo-dark", 501, 128], ["mark", 256, 256], ["mark-dark", 256, 256]] as const) {
    const response = await request.get(`/brand/${name}.png`);
    expect(response.status(), name).toBe(200);
    expect(response.headers()["content-type"]).toBe("image/png");
    const png = await response.body();
    expect(png.subarray(12, 16).toString("latin1")).toBe("IHDR");
    expect([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], name).toEqual([width, height, 8, 6]);
  }
});
