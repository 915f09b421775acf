// The final anti-aliasing pass (FXAA): a full-screen triangle that finds
// the direction of each luminance edge from the pixel's diagonal neighbours
// and blends along it, keeping the wider blend only where it stays within
// the neighbourhood's range.
cbuffer CBFXAA : register(b1)
{
    float2 vInverseScreen;  // 1 / width, 1 / height
    float2 vZero;
};

Texture2D txScene : register(t0);
SamplerState samHDRLinear : register(s1);

struct PSIn
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

PSIn VS(uint id : SV_VertexID)
{
    PSIn output;
    output.uv = float2((id << 1) & 2, id & 2);
    output.pos = float4(output.uv * float2(2.0f, -2.0f) + float2(-1.0f, 1.0f), 0.0f, 1.0f);
    return output;
}

float Luma(float3 color)
{
    return dot(color, float3(0.299f, 0.587f, 0.114f));
}

float3 At(float2 uv)
{
    return txScene.SampleLevel(samHDRLinear, uv, 0).rgb;
}

static const float kReduceMultiplier = 1.0f / 8.0f;
static const float kReduceMinimum = 1.0f / 128.0f;
static const float kSpanMaximum = 8.0f;

float4 PS(PSIn input) : SV_Target
{
    float2 texel = vInverseScreen;
    float3 centre = At(input.uv);
    float lumaNW = Luma(At(input.uv + float2(-1.0f, -1.0f) * texel));
    float lumaNE = Luma(At(input.uv + float2(1.0f, -1.0f) * texel));
    float lumaSW = Luma(At(input.uv + float2(-1.0f, 1.0f) * texel));
    float lumaSE = Luma(At(input.uv + float2(1.0f, 1.0f) * texel));
    float lumaM = Luma(centre);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    // Across the edge the luminance changes; the blend runs along it.
    float2 direction = float2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25f * kReduceMultiplier, kReduceMinimum);
    float scale = 1.0f / (min(abs(direction.x), abs(direction.y)) + reduce);
    direction = clamp(direction * scale, -kSpanMaximum, kSpanMaximum) * texel;

    float3 near = 0.5f * (At(input.uv + direction * (1.0f / 3.0f - 0.5f)) + At(input.uv + direction * (2.0f / 3.0f - 0.5f)));
    float3 wide = near * 0.5f + 0.25f * (At(input.uv - direction * 0.5f) + At(input.uv + direction * 0.5f));
    float lumaWide = Luma(wide);
    return float4(lumaWide < lumaMin || lumaWide > lumaMax ? near : wide, 1.0f);
}
