// Colours read back from a screenshot, in the page that took it.

// The colours [r, g, b] of a PNG screenshot at the given page positions ([x, y], rounded to whole
// pixels), decoded and read through a canvas in `page`.
export function coloursAt(page, png, points) {
  return page.evaluate(
    async ([base64, at]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${base64}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return at.map(([x, y]) => Array.from(context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)));
    },
    [png.toString('base64'), points],
  );
}
